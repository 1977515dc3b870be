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

Outcome runOnContent(const std::string &content) {
  std::string path = writeTempFile(content, "input.cnf");
  return runOn(path, makeTempDir());
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// What every run must avoid, whatever the input.
void expectNoFault(const Outcome &run) {
  EXPECT_LT(run.r.status, 128) << "killed by a signal\n" << run.r.err;
  EXPECT_EQ(run.r.out.find("FATAL"), std::string::npos) << run.r.out;
  EXPECT_EQ(run.r.err.find("Sanitizer"), std::string::npos) << run.r.err;
  EXPECT_EQ(run.r.err.find("runtime error"), std::string::npos) << run.r.err;
}

// A refused problem: the reader's message (if any), the driver's line last,
// and nothing of a run after it.
void expectReadError(const Outcome &run, const std::string &message) {
  expectNoFault(run);
  EXPECT_EQ(run.r.status, 1) << run.r.out;
  EXPECT_NE(run.r.out.find(message), std::string::npos) << run.r.out;
  const std::string last = "c Problem reading CNF file.\n";
  ASSERT_GE(run.r.out.size(), last.size());
  EXPECT_EQ(run.r.out.substr(run.r.out.size() - last.size()), last)
      << run.r.out;
  EXPECT_EQ(run.r.out.find("\ns "), std::string::npos) << run.r.out;
  EXPECT_FALSE(exists(run.dir + "/timetable.dat"));
}

// A solved problem: the status matches `expect`, and the reference solver
// agrees on `asRead` (the problem as the reader takes it, in plain DIMACS);
// a model satisfies asRead by checkmodel.
void expectAnswer(const Outcome &run, int expect, const std::string &asRead) {
  expectNoFault(run);
  ASSERT_EQ(run.r.status, expect) << run.r.out;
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

// Rows refused by the reader, each with the message that names the cause.
struct ErrorCase {
  const char *name;
  std::string content;
  const char *message;
};

const std::vector<ErrorCase> kErrors = {
    {"binary garbage",
     withNul("\x7f"
             "ELF\x02\x01\x01@@@\xff\xfe\n\x01p\x02"),
     "Problems finding parameter line in input"},
    {"empty file", "", "Problems finding parameter line in input"},
    {"comments only", "c one\nc two\n", "Problems finding parameter line"},
    {"parameter line without counts", "c x\np cnf\n",
     "Problems finding parameter line"},
    {"negative variable count", "p cnf -1 2\n1 0\n",
     "Illegal parameters specified, #vars = -1, #clauses = 2!"},
    {"NUL byte inside a clause", withNul("p cnf 2 1\n1 @ 2 0\n"),
     "Read illegal token '\\x00' in file!"},
    {"literal beyond the declared variables", "p cnf 2 1\n1 3 0\n",
     "Read illegal literal 3 in file, #vars = 2!"},
    {"negative literal beyond them", "p cnf 2 1\n-1 -3 0\n",
     "Read illegal literal -3 in file, #vars = 2!"},
    {"literal past 32 bits", "p cnf 2 1\n1 4294967297 0\n",
     "Read illegal literal 4294967297 in file, #vars = 2!"},
    {"smallest int as a literal", "p cnf 2 1\n-2147483648 0\n",
     "Read illegal literal -2147483648 in file, #vars = 2!"},
    {"variable count past 32 bits", "p cnf 99999999999 1\n1 0\n",
     "Illegal parameters specified, #vars = 99999999999, #clauses = 1!"},
    {"clause count past 32 bits", "p cnf 2 4294967296\n1 0\n",
     "Illegal parameters specified, #vars = 2, #clauses = 4294967296!"},
    {"second parameter line", "p cnf 2 1\np cnf 2 1\n1 0\n",
     "Read illegal token 'p' in file!"},
    {"comment word inside a line", "p cnf 2 2\n1 c 2 0\n-1 0\n",
     "Read illegal token 'c' in file!"},
    {"gzip stream cut short",
     gzipped("p cnf 3 2\n1 -2 0\n2 3 0\n").substr(0, 20), "truncated gzip"},
};

TEST(BadInput, RefusedInputsNameTheirCause) {
  for (const ErrorCase &c : kErrors) {
    SCOPED_TRACE(c.name);
    expectReadError(runOnContent(c.content), c.message);
  }
}

// Rows the reader accepts: the input, the status, and the problem as the
// reader takes it (the clauses it keeps, in plain DIMACS).
struct AnswerCase {
  const char *name;
  std::string content;
  int expect;
  std::string asRead;
};

const std::vector<AnswerCase> kAnswers = {
    {"CRLF line ends", "c crlf\r\np cnf 3 3\r\n1 -2 0\r\n2 3 0\r\n-3 0\r\n", 10,
     "p cnf 3 3\n1 -2 0\n2 3 0\n-3 0\n"},
    {"CRLF, unsatisfiable", "p cnf 1 2\r\n1 0\r\n-1 0\r\n", 20,
     "p cnf 1 2\n1 0\n-1 0\n"},
    {"NUL byte in a comment line", withNul("c @ x\np cnf 2 2\n1 2 0\n-1 0\n"),
     10, "p cnf 2 2\n1 2 0\n-1 0\n"},
    // A clause without its closing 0 at the end of the file is dropped: here
    // it would have made the problem unsatisfiable.
    {"missing final 0", "p cnf 1 2\n1 0\n-1", 10, "p cnf 1 1\n1 0\n"},
    {"fewer clauses than declared", "p cnf 2 5\n1 2 0\n-1 0\n", 10,
     "p cnf 2 2\n1 2 0\n-1 0\n"},
    // Only the declared number of clauses is read; what follows is not.
    {"more clauses than declared", "p cnf 1 1\n1 0\n-1 0\n", 10,
     "p cnf 1 1\n1 0\n"},
    {"more clauses, the declared ones unsatisfiable",
     "p cnf 1 2\n1 0\n-1 0\n1 0\n", 20, "p cnf 1 2\n1 0\n-1 0\n"},
    {"percent trailer after the clauses", "p cnf 3 2\n1 -2 0\n2 3 0\n%\n0\n\n",
     10, "p cnf 3 2\n1 -2 0\n2 3 0\n"},
    {"percent trailer before the declared count",
     "p cnf 2 4\n1 2 0\n-1 0\n%\n0\n", 10, "p cnf 2 2\n1 2 0\n-1 0\n"},
    {"comment lines between clauses",
     "p cnf 2 3\n1 2 0\nc a comment\n-1 0\nc another\n-2 1 0\n", 20,
     "p cnf 2 3\n1 2 0\n-1 0\n-2 1 0\n"},
    {"clauses over several lines and sharing lines",
     "p cnf 3 3\n1\n-2\n0 2 3 0 -3\n0\n", 10,
     "p cnf 3 3\n1 -2 0\n2 3 0\n-3 0\n"},
    {"empty clause after a clause", "p cnf 2 2\n1 2 0\n0\n", 20,
     "p cnf 2 2\n1 2 0\n0\n"},
    {"no variables, no clauses", "p cnf 0 0\n", 10, "p cnf 0 0\n"},
    {"declared variables far above those used", "p cnf 10000000 2\n1 0\n-7 0\n",
     10, "p cnf 7 2\n1 0\n-7 0\n"},
    {"gzip-compressed problem", gzipped("p cnf 2 3\n1 2 0\n-1 0\n1 -2 0\n"), 20,
     "p cnf 2 3\n1 2 0\n-1 0\n1 -2 0\n"},
};

TEST(BadInput, AcceptedInputsAreAnsweredCorrectly) {
  for (const AnswerCase &c : kAnswers) {
    SCOPED_TRACE(c.name);
    expectAnswer(runOnContent(c.content), c.expect, c.asRead);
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
  Outcome run = runOnContent(content);
  expectAnswer(run, 10, asRead);
  std::vector<int> model = parseModel(run.r.out);
  EXPECT_NE(std::find(model.begin(), model.end(), n), model.end());
}

// File names that name no readable problem.
TEST(BadInput, UnusableFileNamesAreReadErrors) {
  std::string dir = makeTempDir();
  struct NameCase {
    const char *name;
    std::string path;
  };
  const NameCase cases[] = {
      {"nonexistent file", dir + "/no-such-file.cnf"},
      {"directory", dir},
      {"file whose reads fail", "/proc/self/mem"},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    expectReadError(runOn(c.path, makeTempDir()), "");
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
  expectReadError({dir, runProgram(argv, dir, kLimit)}, "");
}

} // namespace
