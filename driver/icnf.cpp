// Incremental problems: a file whose parameter line is "p inccnf" holds
// clauses and cubes ("a LIT ... 0" lines). It is solved under each cube in
// turn: every cube is its own run, in a child process, of the clauses plus
// the cube's literals as unit clauses, so the plain run solves each one
// with nothing left over from the one before. The first satisfiable cube
// answers SAT with its run's report and model; the problem is unsatisfiable
// only when every cube is refuted; a cube run that ran out of time makes the
// answer UNKNOWN unless a later cube is satisfiable. A file without cubes is
// solved once, as the clauses alone. With the lookahead engine the cubes
// are solved in this process instead (driver/conquer.cpp): the problem is
// read once and each cube is a solve under assumptions.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "driver/conquer.h"
#include "driver/driver.h"
#include "lookahead/run.h"

// The rest of the begun input's text, read whole; the input is closed.
// Returns false when it cannot be read.
static bool readWhole(std::string *text) {
  static unsigned char chunk[1 << 16];
  bool failed = false;
  try {
    for (size_t n; (n = readProblemText(chunk, sizeof chunk, &failed)) > 0;)
      text->append((const char *)chunk, n);
  } catch (const std::bad_alloc &) {
    panic("Memory Allocation Failure #41\n");
  }
  closeInput();
  return !failed;
}

// Clauses may span lines; a cube is one "a" line ended by 0. A token that
// is not an integer, or a cube without its 0, is an error with a message.
static bool parseIncremental(const std::string &text, IncrementalProblem *inc) {
  size_t i = 0, n = text.size();
  bool lineStart = true, inClause = false;
  while (i < n) {
    char c = text[i];
    if (c == '\n') {
      lineStart = true;
      i++;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
      continue;
    }
    if (lineStart && (c == 'c' || c == 'p')) {
      while (i < n && text[i] != '\n') i++;
      continue;
    }
    if (lineStart && c == 'a' && !inClause) {
      std::vector<int> cube;
      i++;
      for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) i++;
        char *end;
        long v = strtol(text.c_str() + i, &end, 10);
        if (end == text.c_str() + i || v < -INT32_MAX || v > INT32_MAX) {
          printf("Read a cube line without its closing 0!\n");
          return false;
        }
        i = end - text.c_str();
        if (v == 0) break;
        cube.push_back((int)v);
        if (labs(v) > inc->nvars) inc->nvars = (int)labs(v);
      }
      inc->cubes.push_back(cube);
      lineStart = false;
      continue;
    }
    lineStart = false;
    char *end;
    long v = strtol(text.c_str() + i, &end, 10);
    if (end == text.c_str() + i || v < -INT32_MAX || v > INT32_MAX) {
      printf("Read illegal token in incremental file!\n");
      return false;
    }
    i = end - text.c_str();
    inc->clauses.push_back((int)v);
    inClause = v != 0;
    if (v == 0) inc->nclauses++;
    if (labs(v) > inc->nvars) inc->nvars = (int)labs(v);
  }
  if (inClause) { // a last clause without its 0 is dropped, as in "p cnf"
    while (!inc->clauses.empty() && inc->clauses.back() != 0)
      inc->clauses.pop_back();
  }
  return true;
}

static void writeCubeProblem(const std::string &path,
                             const IncrementalProblem &inc,
                             const std::vector<int> &cube) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) panic("Cannot write the cube problem %s.\n", path.c_str());
  fprintf(f, "p cnf %d %ld\n", inc.nvars,
          (long)inc.nclauses + (long)cube.size());
  for (int lit : inc.clauses) {
    if (lit)
      fprintf(f, "%d ", lit);
    else
      fprintf(f, "0\n");
  }
  for (int lit : cube) fprintf(f, "%d 0\n", lit);
  if (fclose(f) != 0)
    panic("Cannot write the cube problem %s.\n", path.c_str());
}

// One cube's run: the plain solver in a child, its output kept in a file.
// Returns the child's exit status (128 + signal when it was killed).
static int runCube(const std::string &problem, const std::string &output,
                   int timelimit, int seed) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) panic("Cannot start the run of a cube.\n");
  if (pid == 0) {
    if (!freopen(output.c_str(), "w", stdout)) _exit(1);
    filename = strdup(problem.c_str());
    runSolver(timelimit, seed);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static void printFile(const std::string &path) {
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return;
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
    fwrite(buf, 1, n, stdout);
  fclose(f);
}

void solveIncremental(int timelimit, int seed) {
  std::string text;
  IncrementalProblem inc;
  // standard input has no name: its report and cube runs call it <stdin>
  if (strcmp(filename, "-") == 0) filename = STDIN_NAME;
  if (!readWhole(&text)) {
    printf("Error reading input %s!\n", filename);
    printf("c Problem reading CNF file.\n");
    exit(1);
  }
  if (!parseIncremental(text, &inc)) {
    printf("c Problem reading CNF file.\n");
    exit(1);
  }
  text.clear();
  if (inc.cubes.empty()) inc.cubes.push_back({}); // the clauses alone
  if (lookaheadChosen()) conquerIncremental(inc, time_out_val);

  // The runs' problem file has the input's base name, so their reports name
  // the problem as a plain run does.
  char dirTemplate[] = "/tmp/tarvik-icnf-XXXXXX";
  if (!mkdtemp(dirTemplate)) panic("Cannot make a directory for the cubes.\n");
  std::string dir = dirTemplate;
  const char *base = strrchr(filename, '/');
  std::string problem = dir + "/" + (base ? base + 1 : filename);
  std::string output = dir + "/run.out";

  size_t unknown = 0;
  for (size_t k = 0; k < inc.cubes.size(); k++) {
    writeCubeProblem(problem, inc, inc.cubes[k]);
    int status = runCube(problem, output, timelimit, seed);
    if (status == 20) continue;
    if (status == 0) {
      unknown++;
      continue;
    }
    printf("c Cube %zu of %zu:\n", k + 1, inc.cubes.size());
    printFile(output);
    unlink(output.c_str());
    unlink(problem.c_str());
    rmdir(dir.c_str());
    fflush(stdout);
    exit(status == 10 ? 10 : 1);
  }
  unlink(output.c_str());
  unlink(problem.c_str());
  rmdir(dir.c_str());
  printf("c Cubes: %zu, %zu refuted, %zu not decided in the time limit.\n",
         inc.cubes.size(), inc.cubes.size() - unknown, unknown);
  printf(unknown ? "s UNKNOWN\n" : "s UNSATISFIABLE\n");
  fflush(stdout);
  exit(unknown ? 0 : 20);
}
