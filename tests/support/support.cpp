// Test support; see support.h.
#include "support/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "driver/driver.h"
#include "preprocess/preprocess.h"
#include "support/child_run.h"
#include "theory/theory.h"

// Every folder of makeTempDir lies in one root folder per test process,
// removed with everything in it when that process exits. Children forked by
// the tests inherit the root (runInChild makes it first) and end with _exit,
// so they never remove it; a child that exits otherwise (a panic in the
// solver) leaves it too: only the process that made the root removes it.
static std::string tempRoot;
static pid_t tempRootOwner;

// A nonzero return stops the nftw walk, so one entry that cannot be removed leaves the rest in
// place.
static int removeEntry(const char *path, const struct stat *, int,
                       struct FTW *) {
  return remove(path);
}

// FTW_DEPTH visits a folder's contents before the folder, which remove needs because it only
// deletes empty folders. FTW_PHYS keeps the walk from following symbolic links, so a link is
// deleted and its target left alone.
static void removeTempRoot() {
  if (!tempRoot.empty() && getpid() == tempRootOwner)
    nftw(tempRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

static bool makeDir(std::string tmpl, std::string *made) {
  // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return false;
  *made = buf.data();
  return true;
}

// Does nothing once a root exists, so the exit handler is registered once. After a failure
// tempRoot stays empty and the next call tries again.
void makeTempRoot() {
  if (!tempRoot.empty()) return;
  const char *base = getenv("TMPDIR");
  std::string root;
  if (!makeDir(std::string(base && *base ? base : "/tmp") + "/tarvik-XXXXXX",
               &root)) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  tempRoot = root;
  tempRootOwner = getpid();
  atexit(removeTempRoot);
}

std::string makeTempDir() {
  makeTempRoot();
  std::string dir;
  if (tempRoot.empty() || !makeDir(tempRoot + "/d-XXXXXX", &dir)) {
    ADD_FAILURE() << "mkdtemp failed";
    return "/tmp";
  }
  return dir;
}

// Each call gets a folder of its own, so equal names never collide. The stream is closed on
// return, which puts the content on disk before the caller uses the path.
std::string writeTempFile(const std::string &content, const std::string &name) {
  std::string path = makeTempDir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A failed ASSERT_NE returns from this function only; the calling test goes on with the failure
// recorded.
void writeFile(const std::string &path, const std::string &content) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string fixture(const std::string &name) {
  return std::string(TARVIK_SOURCE_DIR) + "/tests/fixtures/" + name;
}

std::vector<std::string> timetable(const std::string &dir) {
  return splitLines(readFile(dir + "/timetable.dat"));
}

std::string runnerPath() {
  return std::string(TARVIK_TOOLS_DIR) + "/tarvik-cnc";
}

bool readCnfText(const std::string &text) {
  std::string path = writeTempFile(text);
  static std::string keep; // filename must outlive the read
  keep = path;
  filename = keep.c_str();
  return readProblem(keep.c_str());
}

// The steps run in this order, and a rejected input returns at the assertion before the theory is
// touched.
void buildTheory(const std::string &text) {
  ASSERT_TRUE(readCnfText(text));
  initProblemStats();
  initprob();
}

// Redirects descriptor 1 itself. The first flush sends earlier text to the old output, and the
// second must come before the descriptor is restored, or fn's buffered text would miss the file.
std::string captureStdout(const std::function<void()> &fn) {
  fflush(stdout);
  std::string path = makeTempDir() + "/capture";
  int saved = dup(1);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
  fn();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return readFile(path);
}

// nvars goes into the header as given and is not checked against the literals. {{1, -2}} with
// nvars 2 becomes "p cnf 2 1", then "1 -2 0".
std::string cnfToText(const Cnf &cnf, int nvars) {
  std::string s = "p cnf " + std::to_string(nvars) + " " +
                  std::to_string(cnf.size()) + "\n";
  for (const auto &c : cnf) {
    for (int l : c) s += std::to_string(l) + " ";
    s += "0\n";
  }
  return s;
}

// Uses the raw generator with %, not a library distribution, so a seed gives the same formula
// everywhere. Needs nvars >= 1 and maxLen >= minLen; lengths 2 to 4 come from 2 + rng() % 3. A
// clause may repeat a variable, even with both signs.
Cnf randomCnf(uint64_t seed, int nvars, int nclauses, int minLen, int maxLen) {
  std::mt19937_64 rng(seed);
  Cnf cnf;
  for (int i = 0; i < nclauses; i++) {
    int len = minLen + (int)(rng() % (uint64_t)(maxLen - minLen + 1));
    std::vector<int> c;
    for (int j = 0; j < len; j++) {
      int v = 1 + (int)(rng() % (uint64_t)nvars);
      c.push_back(rng() & 1 ? v : -v);
    }
    cnf.push_back(c);
  }
  return cnf;
}

// Pigeon p in hole h, both counted from 0, is variable p * holes + h + 1: with 3 holes, pigeon 1
// in hole 2 is 6. Each pigeon has some hole and no two share one, so the formula is unsatisfiable
// exactly when pigeons > holes. pigeonHole(3, 2) gives 3 + 2 * 3 = 9 clauses.
Cnf pigeonHole(int pigeons, int holes) {
  Cnf cnf;
  auto v = [&](int p, int h) { return p * holes + h + 1; };
  for (int p = 0; p < pigeons; p++) {
    std::vector<int> c;
    for (int h = 0; h < holes; h++) c.push_back(v(p, h));
    cnf.push_back(c);
  }
  for (int h = 0; h < holes; h++)
    for (int p = 0; p < pigeons; p++)
      for (int q = p + 1; q < pigeons; q++) cnf.push_back({-v(p, h), -v(q, h)});
  return cnf;
}

// Tries all 2^nvars assignments, so nvars must stay small and below 32. Bit v - 1 of a model is
// variable v: 5 (binary 101) sets 1 and 3 true and 2 false. An empty clause rules out every model.
std::vector<uint32_t> allModels(const Cnf &cnf, int nvars) {
  std::vector<uint32_t> models;
  for (uint32_t m = 0; m < (1u << nvars); m++) {
    bool ok = true;
    for (const auto &c : cnf) {
      bool sat = false;
      for (int l : c) {
        bool val = (m >> (abs(l) - 1)) & 1;
        if ((l > 0) == val) {
          sat = true;
          break;
        }
      }
      if (!sat) {
        ok = false;
        break;
      }
    }
    if (ok) models.push_back(m);
  }
  return models;
}

// Variables not listed stay 0 and match neither sign, so a partial assignment passes only if it
// makes a literal of each clause true. If a variable is listed twice, the last sign wins.
bool satisfies(const Cnf &cnf, const std::vector<int> &trueLits) {
  std::vector<int> val;
  for (int l : trueLits) {
    size_t v = (size_t)abs(l);
    if (val.size() <= v) val.resize(v + 1, 0);
    val[v] = l > 0 ? 1 : -1;
  }
  for (const auto &c : cnf) {
    bool sat = false;
    for (int l : c) {
      size_t v = (size_t)abs(l);
      if (v < val.size() && val[v] == (l > 0 ? 1 : -1)) {
        sat = true;
        break;
      }
    }
    if (!sat) return false;
  }
  return true;
}

// Joins the literals of all "v " lines in order and drops the closing 0: "v 1 -2" and "v 3 0" give
// {1, -2, 3}.
std::vector<int> parseModel(const std::string &out) {
  std::vector<int> lits;
  for (const auto &line : splitLines(out)) {
    if (line.rfind("v ", 0) != 0) continue;
    std::istringstream ss(line.substr(2));
    int l;
    while (ss >> l)
      if (l != 0) lits.push_back(l);
  }
  return lits;
}

// Empty fields are kept: "a,,b" gives three fields, and an empty line gives one empty field.
std::vector<std::string> splitCommas(const std::string &line) {
  std::vector<std::string> f;
  size_t from = 0, at;
  while ((at = line.find(',', from)) != std::string::npos) {
    f.push_back(line.substr(from, at - from));
    from = at + 1;
  }
  f.push_back(line.substr(from));
  return f;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else
      cur += c;
  }
  // Keeps a last line without a newline; a final newline adds no empty line. Empty lines in
  // between are kept.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
int countOf(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1))
    n++;
  return n;
}

// Collects the "cube word" lines of every done.* file. A cube answered twice keeps both words,
// which is how duplicates are noticed; readdir fixes no order between files. A folder that cannot
// be opened gives an empty map.
std::map<int, std::vector<std::string>> queueAnswers(const std::string &dir) {
  std::map<int, std::vector<std::string>> answers;
  DIR *d = opendir(dir.c_str());
  if (!d) return answers;
  while (struct dirent *e = readdir(d)) {
    if (std::string(e->d_name).rfind("done.", 0) != 0) continue;
    for (const auto &line : splitLines(readFile(dir + "/" + e->d_name))) {
      int cube = 0;
      char word[16];
      // The width 15 leaves room for the terminating null in word; lines without both parts are
      // skipped.
      if (sscanf(line.c_str(), "%d %15s", &cube, word) == 2)
        answers[cube].push_back(word);
    }
  }
  closedir(d);
  return answers;
}

void expectEachCubeRefutedOnce(const std::string &q, int total) {
  std::map<int, std::vector<std::string>> answers = queueAnswers(q);
  // Checked before the loop, since answers[c] inserts a missing cube. With the loop over 1 to
  // total, it also catches cube numbers outside that range.
  EXPECT_EQ((int)answers.size(), total);
  for (int c = 1; c <= total; c++) {
    SCOPED_TRACE("cube " + std::to_string(c));
    ASSERT_EQ(answers[c].size(), 1u);
    EXPECT_EQ(answers[c][0], "UNSAT");
  }
}

std::string referenceSolver() {
  for (const char *p :
       {"/usr/bin/cadical", "/usr/bin/minisat", "/usr/bin/picosat"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// 10 means satisfiable and 20 unsatisfiable, the usual exit codes of SAT solvers. With no solver
// installed, or any other status, the answer is -1, so callers must treat -1 as unknown.
int referenceAnswer(const std::string &cnfPath) {
  std::string s = referenceSolver();
  if (s.empty()) return -1;
  std::vector<std::string> argv{s};
  if (s.find("cadical") != std::string::npos) argv.push_back("-q");
  if (s.find("minisat") != std::string::npos) argv.push_back("-verb=0");
  argv.push_back(cnfPath);
  RunResult r = runProgram(argv, "/tmp");
  return r.status == 10 || r.status == 20 ? r.status : -1;
}
