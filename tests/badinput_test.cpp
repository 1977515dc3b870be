// Bad input end to end, on the built binary: malformed, truncated, binary,
// oversized and unreadable problems. Each either ends with exit status 1, the
// reader's own message and "c Problem reading CNF file." (no report, no
// timetable.dat line), or is solved correctly: the status is the one a
// reference solver gives for the problem as the reader takes it, and a model
// satisfies that problem by tools/checkmodel. Never a crash, a hang, a
// sanitizer report or a panic. Each run has a scratch directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/support.h"

namespace {

const double kLimit = 60; // seconds per run: far above any row's need

// The text with each '@' made a NUL byte.
std::string withNul(std::string text) {
  std::replace(text.begin(), text.end(), '@', '\0');
  return text;
}

std::string clauseOfLength(int literals, int vars) {
  std::string s;
  for (int i = 0; i < literals; i++) s += std::to_string(i % vars + 1) + " ";
  return s + "0\n";
}

// 1..n-1 false by units, so only n can satisfy the long clause.
std::string unitsAllFalseBut(int n) {
  std::string s;
  for (int v = 1; v < n; v++) s += "-" + std::to_string(v) + " 0\n";
  return s;
}

std::string gzipped(const std::string &text) {
  std::vector<unsigned char> buf(compressBound(text.size()) + 64);
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  z.next_in = (unsigned char *)text.data();
  z.avail_in = (uInt)text.size();
  z.next_out = buf.data();
  z.avail_out = (uInt)buf.size();
  deflate(&z, Z_FINISH);
  std::string out((char *)buf.data(), buf.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

struct Outcome {
  std::string dir;
  RunResult r;
};

Outcome runOn(const std::string &path, const std::string &dir) {
  return {dir, runProgram({TARVIK_BIN, path}, dir, kLimit)};
}

std::string inputPath(const std::string &content) {
  return writeTempFile(content, "input.cnf");
}

// What every run must avoid, whatever the input.
void expectNoFault(const Outcome &run) {
  EXPECT_LT(run.r.status, 128) << "killed by a signal\n" << run.r.err;
  EXPECT_EQ(run.r.out.find("FATAL"), std::string::npos) << run.r.out;
  EXPECT_EQ(run.r.err.find("Sanitizer"), std::string::npos) << run.r.err;
  EXPECT_EQ(run.r.err.find("runtime error"), std::string::npos) << run.r.err;
}

// A refused problem: its last two lines are the reader's cause line (exactly
// `cause`, with "{file}" standing for the path) and the driver's closing line,
// each a line of its own; nothing of a run follows.
void expectReadError(const Outcome &run, std::string cause,
                     const std::string &path) {
  expectNoFault(run);
  EXPECT_EQ(run.r.status, 1) << run.r.out;
  size_t at = cause.find("{file}");
  if (at != std::string::npos) cause.replace(at, 6, path);
  std::vector<std::string> lines = splitLines(run.r.out);
  ASSERT_GE(lines.size(), 2u) << run.r.out;
  EXPECT_EQ(lines[lines.size() - 2], cause) << run.r.out;
  EXPECT_EQ(lines.back(), "c Problem reading CNF file.") << run.r.out;
  EXPECT_EQ(run.r.out.back(), '\n');
  EXPECT_EQ(run.r.out.find("\ns "), std::string::npos) << run.r.out;
  EXPECT_FALSE(exists(run.dir + "/timetable.dat"));
}

// The answers of the installed peers that take the file as it is written
// (10 or 20; a peer that refuses the file is left out).
std::vector<std::pair<std::string, int>> peerAnswers(const std::string &path) {
  std::vector<std::pair<std::string, int>> answers;
  const std::vector<std::string> peers[] = {{"/usr/bin/cadical", "-q"},
                                            {"/usr/bin/minisat", "-verb=0"},
                                            {"/usr/bin/picosat"}};
  for (std::vector<std::string> argv : peers) {
    if (access(argv[0].c_str(), X_OK) != 0) continue;
    argv.push_back(path);
    RunResult r = runProgram(argv, "/tmp", kLimit);
    if (r.status == 10 || r.status == 20)
      answers.push_back({argv[0], r.status});
  }
  return answers;
}

// A solved problem: the status matches `expect`, and the reference solver
// agrees on `asRead` (the problem as the reader takes it, in plain DIMACS);
// a model satisfies asRead by checkmodel.
void expectAnswer(const Outcome &run, int expect, const std::string &asRead,
                  const std::string &path) {
  expectNoFault(run);
  ASSERT_EQ(run.r.status, expect) << run.r.out;
  for (const auto &[peer, answer] : peerAnswers(path))
    EXPECT_EQ(answer, expect) << peer << " answers the file otherwise";
  std::string clean = writeTempFile(asRead, "as_read.cnf");
  int ref = referenceAnswer(clean);
  if (ref != -1) {
    EXPECT_EQ(ref, expect) << "the row's expectation is wrong";
  }
  if (expect == 10) {
    std::string out = writeTempFile(run.r.out, "out.txt");
    RunResult check = runProgram(
        {std::string(TARVIK_TOOLS_DIR) + "/checkmodel", clean, out}, "/tmp");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
}

// Malformed files, each a few lines: the refusals. Each row has the reader's
// whole cause line; "{file}" stands for the file's path.
struct ErrorCase {
  const char *name;
  std::string content;
  const char *cause;
};

// clang-format off
const std::vector<ErrorCase> kErrors = {
    // before the parameter line
    {"binary garbage", withNul("\x7f" "ELF\x02\x01\x01@@@\xff\xfe\n\x01p\x02"),
     "Read illegal token '\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x00\\xFF\\xFE' "
     "before the parameter line in input {file}!"},
    {"empty file", "", "Problems finding parameter line in input {file}"},
    {"comments only", "c one\nc two\n", "Problems finding parameter line in input {file}"},
    {"clauses before the parameter line (a peer answers them)",
     "1 0\n-1 0\np cnf 1 1\n1 0\n",
     "Read illegal token '1' before the parameter line in input {file}!"},
    {"a per cent line before it", "%\np cnf 1 1\n1 0\n",
     "Read illegal token '%' before the parameter line in input {file}!"},
    // the parameter line
    {"parameter line without counts", "c x\np cnf\n", "Problems finding parameter line in input {file}"},
    {"a count on the next line", "p cnf 3\n1\n1 -2 0\n", "Problems finding parameter line in input {file}"},
    {"format dnf", "p dnf 2 1\n1 2 0\n",
     "Unknown format 'dnf' in the parameter line of input {file} (only cnf is read)!"},
    {"format wcnf: weights would be read as literals", "p wcnf 2 2 10\n10 1 0\n10 -1 0\n",
     "Unknown format 'wcnf' in the parameter line of input {file} (only cnf is read)!"},
    {"format knf", "p knf 3 1\nk 2 1 2 3 0\n",
     "Unknown format 'knf' in the parameter line of input {file} (only cnf is read)!"},
    {"format in capitals", "p CNF 1 1\n1 0\n",
     "Unknown format 'CNF' in the parameter line of input {file} (only cnf is read)!"},
    {"a third number: would be an empty clause", "p cnf 3 3 0\n1 0\n2 0\n3 0\n",
     "Read illegal text '0' after the counts of the parameter line in input {file}!"},
    {"a third number: would make a tautology", "p cnf 2 4 -1\n1 2 0\n-1 2 0\n1 -2 0\n-1 -2 0\n",
     "Read illegal text '-1' after the counts of the parameter line in input {file}!"},
    {"several extra tokens, CRLF", "p cnf 2 1 7\tx  y\r\n1 0\r\n",
     "Read illegal text '7 x y' after the counts of the parameter line in input {file}!"},
    {"a comment after the counts", "p cnf 3 1 c note\n1 0\n",
     "Read illegal text 'c note' after the counts of the parameter line in input {file}!"},
    {"negative variable count", "p cnf -1 2\n1 0\n",
     "Illegal parameters specified, #vars = -1, #clauses = 2!"},
    {"variable count past 32 bits", "p cnf 99999999999 1\n1 0\n",
     "Illegal parameters specified, #vars = 99999999999, #clauses = 1!"},
    {"clause count past 32 bits", "p cnf 2 4294967296\n1 0\n",
     "Illegal parameters specified, #vars = 2, #clauses = 4294967296!"},
    // the clauses
    {"NUL byte inside a clause", withNul("p cnf 2 1\n1 @ 2 0\n"), "Read illegal token '\\x00' in file!"},
    {"literal beyond the declared variables", "p cnf 2 1\n1 3 0\n", "Read illegal literal 3 in file, #vars = 2!"},
    {"negative literal beyond them", "p cnf 2 1\n-1 -3 0\n", "Read illegal literal -3 in file, #vars = 2!"},
    {"literal past 32 bits", "p cnf 2 1\n1 4294967297 0\n",
     "Read illegal literal 4294967297 in file, #vars = 2!"},
    {"smallest int as a literal", "p cnf 2 1\n-2147483648 0\n",
     "Read illegal literal -2147483648 in file, #vars = 2!"},
    {"bad literal in a clause beyond the declared count", "p cnf 2 1\n1 2 0\n3 0\n",
     "Read illegal literal 3 in file, #vars = 2!"},
    // Dropping the cut-off clause would answer SAT: the file says UNSAT.
    {"missing final 0", "p cnf 1 2\n1 0\n-1",
     "Read a clause without its closing 0 at the end of the clauses in input {file}!"},
    {"junk after the declared clauses", "p cnf 2 1\n1 2 0\nend\n", "Read illegal token 'end' in file!"},
    {"second parameter line", "p cnf 2 1\np cnf 2 1\n1 0\n", "Read illegal token 'p' in file!"},
    {"comment word inside a clause", "p cnf 2 2\n1 c 2 0\n-1 0\n", "Read illegal token 'c' in file!"},
    // read as 1 -2 and as p cnf they were answered; the peers refuse them
    {"literals glued by a sign", "p cnf 2 3\n1-2 0\n-1 0\n2 0\n", "Read illegal token '1-2' in file!"},
    {"p glued to cnf", "pcnf 2 1\n1 2 0\n",
     "Read illegal token 'pcnf' before the parameter line in input {file}!"},
    {"gzip stream cut short", gzipped("p cnf 3 2\n1 -2 0\n2 3 0\n").substr(0, 20),
     "Error reading input {file}: truncated gzip data!"},
};
// clang-format on

TEST(BadInput, RefusedInputsNameTheirCause) {
  for (const ErrorCase &c : kErrors) {
    SCOPED_TRACE(c.name);
    std::string path = inputPath(c.content);
    expectReadError(runOn(path, makeTempDir()), c.cause, path);
  }
}

// Malformed files the reader answers: the input, the status, and the problem
// as the reader takes it (the clauses it keeps, in plain DIMACS). Every peer
// that takes the file as written must give the same answer; some refuse
// some rows (cadical a count that differs from the header and the per cent
// trailer, minisat the trailer).
struct AnswerCase {
  const char *name;
  std::string content;
  int expect;
  std::string asRead;
};

// clang-format off
const std::vector<AnswerCase> kAnswers = {
    {"CRLF line ends", "c crlf\r\np cnf 3 3\r\n1 -2 0\r\n2 3 0\r\n-3 0\r\n", 10,
     "p cnf 3 3\n1 -2 0\n2 3 0\n-3 0\n"},
    {"CRLF, unsatisfiable", "p cnf 1 2\r\n1 0\r\n-1 0\r\n", 20, "p cnf 1 2\n1 0\n-1 0\n"},
    {"NUL byte in a comment line", withNul("c @ x\np cnf 2 2\n1 2 0\n-1 0\n"), 10,
     "p cnf 2 2\n1 2 0\n-1 0\n"},
    {"fewer clauses than declared", "p cnf 2 5\n1 2 0\n-1 0\n", 10, "p cnf 2 2\n1 2 0\n-1 0\n"},
    // Every clause in the file is read, however many the header declares.
    {"unit clauses appended by hand", "p cnf 2 2\n1 2 0\n-1 0\n1 0\n-2 0\n", 20,
     "p cnf 2 4\n1 2 0\n-1 0\n1 0\n-2 0\n"},
    {"one clause beyond the count", "p cnf 1 1\n1 0\n-1 0\n", 20, "p cnf 1 2\n1 0\n-1 0\n"},
    {"an empty clause beyond the count", "p cnf 2 1\n1 2 0\n0\n", 20, "p cnf 2 2\n1 2 0\n0\n"},
    {"a tautology beyond the count", "p cnf 2 1\n1 2 0\n-2 2 0\n-1 0\n", 10,
     "p cnf 2 2\n1 2 0\n-1 0\n"},
    {"percent trailer after the clauses", "p cnf 3 2\n1 -2 0\n2 3 0\n%\n0\n\n", 10,
     "p cnf 3 2\n1 -2 0\n2 3 0\n"},
    {"percent trailer before the declared count", "p cnf 2 4\n1 2 0\n-1 0\n%\n0\n", 10,
     "p cnf 2 2\n1 2 0\n-1 0\n"},
    {"comment lines between clauses", "p cnf 2 3\n1 2 0\nc a comment\n-1 0\nc another\n-2 1 0\n", 20,
     "p cnf 2 3\n1 2 0\n-1 0\n-2 1 0\n"},
    {"comments after the closing 0", "p cnf 2 3\n1 -2 0 c note 2 0\n-1 0 c\n2 0c glued\n", 20,
     "p cnf 2 3\n1 -2 0\n-1 0\n2 0\n"},
    {"indented comment lines", "  c before\np cnf 1 2\n1 0\n\tc between\n-1 0\n", 20,
     "p cnf 1 2\n1 0\n-1 0\n"},
    {"parameter line indented by spaces", "c x\n   p cnf 2 2\n1 -2 0\n2 0\n", 10,
     "p cnf 2 2\n1 -2 0\n2 0\n"},
    {"parameter line indented by a tab, blanks after its counts", "\tp cnf 1 2 \t\r\n1 0\n-1 0\n", 20,
     "p cnf 1 2\n1 0\n-1 0\n"},
    {"clauses over several lines and sharing lines", "p cnf 3 3\n1\n-2\n0 2 3 0 -3\n0\n", 10,
     "p cnf 3 3\n1 -2 0\n2 3 0\n-3 0\n"},
    {"empty clause after a clause", "p cnf 2 2\n1 2 0\n0\n", 20, "p cnf 2 2\n1 2 0\n0\n"},
    {"no variables, no clauses", "p cnf 0 0\n", 10, "p cnf 0 0\n"},
    {"declared variables far above those used", "p cnf 10000000 2\n1 0\n-7 0\n", 10,
     "p cnf 7 2\n1 0\n-7 0\n"},
    {"gzip-compressed problem", gzipped("p cnf 2 3\n1 2 0\n-1 0\n1 -2 0\n"), 20,
     "p cnf 2 3\n1 2 0\n-1 0\n1 -2 0\n"},
};
// clang-format on

TEST(BadInput, AcceptedInputsAreAnsweredCorrectly) {
  for (const AnswerCase &c : kAnswers) {
    SCOPED_TRACE(c.name);
    std::string path = inputPath(c.content);
    expectAnswer(runOn(path, makeTempDir()), c.expect, c.asRead, path);
  }
}

// A count that differs from the header is read whole and said once, on a
// "c " line; a file that keeps to its header has no such line.
TEST(BadInput, ClauseCountThatDiffersIsOneWarningLine) {
  struct CountCase {
    const char *name, *content, *warning; // warning: "" for none
  };
  const CountCase kCounts[] = {
      {"as declared", "p cnf 2 2\n1 2 0\n-1 0\n", ""},
      {"more", "p cnf 2 1\n1 2 0\n-1 0\n-2 0\n",
       "c Warning: the parameter line declares 1 clauses, the file has 3."},
      {"fewer", "p cnf 2 3\n1 2 0\n",
       "c Warning: the parameter line declares 3 clauses, the file has 1."},
      {"an empty clause beyond the count", "p cnf 1 1\n1 0\n0\n",
       "c Warning: the parameter line declares 1 clauses, the file has more."},
  };
  for (const CountCase &c : kCounts) {
    SCOPED_TRACE(c.name);
    Outcome run = runOn(inputPath(c.content), makeTempDir());
    expectNoFault(run);
    int warnings = 0;
    for (const std::string &line : splitLines(run.r.out))
      if (line.find("Warning") != std::string::npos) {
        warnings++;
        EXPECT_EQ(line, c.warning);
      }
    EXPECT_EQ(warnings, c.warning[0] ? 1 : 0) << run.r.out;
  }
}

// 100,000 literals in one clause (each of 5000 variables twenty times, so
// the reader's buffer grows and duplicates are dropped in bulk); units make
// every variable false but the last, which alone satisfies the clause.
TEST(BadInput, HundredThousandLiteralClause) {
  const int n = 5000;
  std::string tail = clauseOfLength(100000, n) + unitsAllFalseBut(n);
  std::string content =
      "p cnf " + std::to_string(n) + " " + std::to_string(n) + "\n" + tail;
  std::string asRead = "p cnf " + std::to_string(n) + " " + std::to_string(n) +
                       "\n" + clauseOfLength(n, n) + unitsAllFalseBut(n);
  std::string path = inputPath(content);
  Outcome run = runOn(path, makeTempDir());
  expectAnswer(run, 10, asRead, path);
  std::vector<int> model = parseModel(run.r.out);
  EXPECT_NE(std::find(model.begin(), model.end(), n), model.end());
}

// Four gigabytes of blanks from four megabytes of gzip (one member of 16 MB of
// blanks, 256 times) after the head and before the tail: the reader took 10 s
// to decode such blanks under a limit of 1 s.
std::string gzippedBlanks(const std::string &head, const std::string &tail) {
  std::string member = gzipped(std::string(16 << 20, ' '));
  std::string data = gzipped(head);
  for (int i = 0; i < 256; i++) data += member;
  return data + gzipped(tail);
}

// The limit holds while the reader decodes blanks, and the report's "Timed
// out after" counts the reading; a parse error before the blanks is the
// answer (exit 1) whatever the clock says when they are decoded.
TEST(BadInput, GigabytesOfBlanksKeepTheTimeLimit) {
  std::string path = inputPath(gzippedBlanks("p cnf 2 2\n1 2 0\n", "-1 0\n"));
  Outcome run = {makeTempDir(), {}};
  run.r = runProgram({TARVIK_BIN, "--time=0.3", path}, run.dir, kLimit);
  expectNoFault(run);
  EXPECT_EQ(run.r.status, 0) << run.r.out;
  EXPECT_LT(run.r.cpu, 1.5) << "the reading went on past the limit";
  std::vector<std::string> lines = splitLines(run.r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "s UNKNOWN");
  size_t at = run.r.out.find("c Timed out after ");
  ASSERT_NE(at, std::string::npos) << run.r.out;
  EXPECT_GE(atof(run.r.out.c_str() + at + 18), 0.2) << run.r.out;

  path = inputPath(gzippedBlanks("p cnf 2 2\n1 x 0\n", "-1 0\n"));
  run.dir = makeTempDir();
  run.r = runProgram({TARVIK_BIN, "--time=0.3", path}, run.dir, kLimit);
  expectReadError(run, "Read illegal token 'x' in file!", path);
}

// File names that name no readable problem: a cause line with the name and
// the system's reason, then the closing line.
TEST(BadInput, UnusableFileNamesNameTheirReason) {
  std::string dir = makeTempDir();
  ASSERT_EQ(symlink("loop-b", (dir + "/loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (dir + "/loop-b").c_str()), 0);
  struct NameCase {
    const char *name;
    std::string path, cause;
  };
  const std::string tooLong = dir + "/" + std::string(300, 'n') + ".cnf";
  const NameCase cases[] = {
      {"nonexistent file", dir + "/no-such-file.cnf",
       "Error opening input '{file}': No such file or directory!"},
      {"directory", dir, "Error opening input '{file}': Is a directory!"},
      {"symlink loop", dir + "/loop-a",
       "Error opening input '{file}': Too many levels of symbolic links!"},
      {"name too long", tooLong,
       "Error opening input '{file}': File name too long!"},
      {"empty name", "", "Error opening input '': No such file or directory!"},
      {"file whose reads fail", "/proc/self/mem",
       "Error reading input {file}: read error (Input/output error)!"},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    expectReadError(runOn(c.path, makeTempDir()), c.cause, c.path);
  }
}

// Permission bits do not stop root: there the binary runs as "nobody"
// (setpriv), and where that cannot be done the test is skipped.
TEST(BadInput, UnreadableFileIsAReadError) {
  std::string path = writeTempFile("p cnf 1 1\n1 0\n", "locked.cnf");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  std::vector<std::string> argv{TARVIK_BIN, path};
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "root reads mode-000 files and setpriv is missing";
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534",
                               "--regid=65534", "--clear-groups"});
  }
  std::string dir = makeTempDir();
  expectReadError({dir, runProgram(argv, dir, kLimit)},
                  "Error opening input '{file}': Permission denied!", path);
}

} // namespace
