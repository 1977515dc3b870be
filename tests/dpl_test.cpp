// The search end to end, through the built binary in a scratch directory:
// exit statuses and status lines, answers against a brute-force oracle under
// every heuristic and prune-back switch, backjumping counts, the time-out,
// the model line (-p, renumbering, merged variables), progress marks, the -d
// trace, an illegal heuristic, and a search deeper than the process stack.
// In process: CheckSolution judging by representatives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"
#include "theory/theory.h"

namespace {

struct Solved {
  RunResult r;
  std::string dir;
};

// Writes the problem into a fresh directory and runs the solver there.
Solved solve(const std::string &cnf, std::vector<std::string> args,
             const std::string &name = "problem.cnf") {
  std::string dir = makeTempDir();
  writeFile(dir + "/" + name, cnf);
  args.push_back(name);
  return {runTarvik(args, dir), dir};
}

std::vector<std::string> linesWith(const std::string &out,
                                   const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &line : splitLines(out))
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

std::string statusLine(const std::string &out) {
  std::vector<std::string> s = linesWith(out, "s ");
  return s.size() == 1 ? s[0] : "(" + std::to_string(s.size()) + " s lines)";
}

// The numbers that `format` (a scanf format) reads right after the first
// occurrence of `label` in the output, joined by `sep`.
std::string numbersAfter(const std::string &out, const std::string &label,
                         const char *format, const char *sep) {
  size_t at = out.find(label);
  long a = -1, b = -1;
  if (at == std::string::npos ||
      sscanf(out.c_str() + at + label.size(), format, &a, &b) < 1)
    return "(none)";
  return b < 0 ? std::to_string(a)
               : std::to_string(a) + sep + std::to_string(b);
}

// Branches, leaves and saved branches of the report as "N/M/K".
std::string searchCounts(const std::string &out) {
  return numbersAfter(out, "DPL called ", "%ld times, leaves %ld", "/") + "/" +
         numbersAfter(out, "Backjump branches saved ", "%ld", "");
}

// The lines of the search itself: after the init time line, before the
// report's name line.
std::string searchOutput(const std::string &out) {
  size_t from = out.find("cpu sec.\n");
  size_t to = out.find("c problem.cnf:");
  if (from == std::string::npos || to == std::string::npos) return "(none)";
  from += 9;
  return out.substr(from, to - from);
}

int maxVar(const Cnf &cnf) {
  int n = 0;
  for (const auto &c : cnf)
    for (int l : c) n = std::max(n, std::abs(l));
  return n;
}

std::string text(const Cnf &cnf) { return cnfToText(cnf, maxVar(cnf)); }

// k disjoint clauses (x v y) from variable `first` on: under -h 0 each takes
// one level (-x, which forces y) and no conflict.
Cnf pairs(int k, int first = 1) {
  Cnf cnf;
  for (int i = 0; i < k; i++) cnf.push_back({first + 2 * i, first + 2 * i + 1});
  return cnf;
}

// The eight clauses over a, a + 1, a + 2 with every sign pattern, each with
// the literals of `with` added: once those are false, the decision on a
// fails both ways.
void addCube(Cnf *cnf, int a, const std::vector<int> &with) {
  for (int s = 0; s < 8; s++) {
    std::vector<int> c = with;
    c.push_back(s & 1 ? a : -a);
    c.push_back(s & 2 ? a + 1 : -(a + 1));
    c.push_back(s & 4 ? a + 2 : -(a + 2));
    cnf->push_back(c);
  }
}

Cnf cube() {
  Cnf cnf;
  addCube(&cnf, 1, {});
  return cnf;
}

// Variable 1, then k pairs, then a cube that needs -1: under -h 0 the cube's
// level fails with the NoGood {1}, the k pair levels are skipped, and level
// 1's second branch satisfies everything.
Cnf dependentCore(int k) {
  Cnf cnf = pairs(k, 2);
  addCube(&cnf, 2 * k + 2, {1});
  return cnf;
}

// k pairs, then a cube that needs nothing: its failure has no level behind
// it, so 0 comes back from the deepest level and every level passes it on.
Cnf independentCore(int k) {
  Cnf cnf = pairs(k);
  addCube(&cnf, 2 * k + 1, {});
  return cnf;
}

} // namespace

TEST(DPL, ExitStatusStatusLineAndModel) {
  struct Case {
    const char *name;
    Cnf cnf;
    std::vector<std::string> args;
    int status;
    const char *sline, *counts;
  };
  const Case cases[] = {
      {"satisfiable", {{1, 2, 3}, {-1, -2}}, {}, 10, "s SATISFIABLE", nullptr},
      {"both branches of level 1 fail",
       cube(),
       {"-h", "0"},
       20,
       "s UNSATISFIABLE",
       "2/1/0"},
      // The lookahead refutes it before any branch: DPL(1) returns 0.
      {"refuted while choosing",
       cube(),
       {"-h", "4"},
       20,
       "s UNSATISFIABLE",
       "0/1/0"},
      {"pigeon-hole 6 into 5",
       pigeonHole(6, 5),
       {},
       20,
       "s UNSATISFIABLE",
       nullptr},
      {"second branch after a backjump",
       dependentCore(5),
       {"-h", "0"},
       10,
       "s SATISFIABLE",
       "17/2/5"},
      {"same without prune-backs",
       dependentCore(5),
       {"-h", "0", "-cpb", "-ppb", "-lpb"},
       10,
       "s SATISFIABLE",
       "17/2/5"},
      {"no level behind the failure",
       independentCore(5),
       {"-h", "0"},
       20,
       "s UNSATISFIABLE",
       "7/1/5"},
      {"no variables", {}, {}, 10, "s SATISFIABLE", "0/1/0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Solved run = solve(text(c.cnf), c.args);
    EXPECT_EQ(run.r.status, c.status) << run.r.out;
    EXPECT_EQ(statusLine(run.r.out), c.sline);
    if (c.counts) {
      EXPECT_EQ(searchCounts(run.r.out), c.counts);
    }
    std::vector<std::string> v = linesWith(run.r.out, "v ");
    if (c.status == 10) {
      ASSERT_EQ(v.size(), 1u) << run.r.out;
      EXPECT_TRUE(satisfies(c.cnf, parseModel(run.r.out))) << v[0];
    } else {
      EXPECT_TRUE(v.empty());
    }
  }
}

TEST(DPL, AnswersMatchBruteForceUnderEverySwitch) {
  const std::vector<std::vector<std::string>> settings = {
      {},
      {"-h", "0"},
      {"-h", "1"},
      {"-h", "2"},
      {"-h", "3"},
      {"-h", "5"},
      {"-cpb"},
      {"-ppb"},
      {"-lpb"},
      {"-e", "-hyp"},
      {"-cpb", "-ppb", "-lpb", "-h", "2"}};
  int sat = 0, unsat = 0;
  for (uint64_t seed = 1; seed <= 30; seed++) {
    int nvars = 6 + (int)(seed % 9);
    Cnf cnf;
    for (const auto &c : randomCnf(seed, nvars, (int)(nvars * 4.3), 2, 4)) {
      bool taut = false; // the reader drops these, and their variables
      for (int l : c)
        for (int m : c) taut = taut || l == -m;
      if (!taut) cnf.push_back(c);
    }
    bool expectSat = !allModels(cnf, nvars).empty();
    (expectSat ? sat : unsat)++;
    for (const auto &args : settings) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " " +
                   ::testing::PrintToString(args));
      Solved run = solve(cnfToText(cnf, nvars), args);
      ASSERT_EQ(run.r.status, expectSat ? 10 : 20) << cnfToText(cnf, nvars);
      if (expectSat) {
        EXPECT_TRUE(satisfies(cnf, parseModel(run.r.out)));
      }
    }
  }
  EXPECT_GT(sat, 5); // both answers are exercised
  EXPECT_GT(unsat, 5);
}

namespace {

// "asserted/recorded" for forced literals and for forced binary clauses.
std::string forcedCounts(const std::string &out) {
  return numbersAfter(out, "Additional lits forced = ", "%ld (%ld", "/") + " " +
         numbersAfter(out, "Additional bcls forced = ", "%ld (%ld", "/");
}

// Under -h 0: -1 at level 1, the pair (2 3) at level 2, -4 at level 3; the
// cube over 5, 6, 7 (with 1 and 4 in every clause) fails at level 4 with the
// NoGood {1, 3}, so the search returns to level 3.
Cnf conflictAtFour() {
  Cnf cnf = {{2, 3}};
  addCube(&cnf, 5, {1, 4});
  return cnf;
}

// The same, and a cube over 8, 9, 10 with 2 in every clause: in level 3's
// second branch (4) it fails at level 7 with the NoGood {2}.
Cnf pathToLevelTwo() {
  Cnf cnf = conflictAtFour();
  addCube(&cnf, 8, {2});
  return cnf;
}

} // namespace

TEST(DPL, PruneBacksRecordedAndAsserted) {
  struct Case {
    const char *name;
    Cnf cnf;
    std::vector<std::string> args;
    const char *counts, *forced;
  };
  const Case cases[] = {
      // Conflict prune-backs at level 4's return to 3: {1} refutes -4, so 4
      // is recorded at level 2; -5 and 5 are refuted by {1, 3}, so (5 v 4)
      // and (-5 v 4) are recorded at level 2. Level 2 is never revisited.
      {"conflict", conflictAtFour(), {"-lpb", "-ppb"}, "9/2/0", "0/1 0/2"},
      {"conflict, off",
       conflictAtFour(),
       {"-lpb", "-ppb", "-cpb"},
       "9/2/0",
       "0/0 0/0"},
      // Path prune-back: level 3's second branch returns 2, and its first
      // branch's causes {1} refute -4 below level 3, so 4 is recorded at
      // level 2, asserted in its second branch, and level 3 then goes to
      // variable 3 instead of failing on -4 again.
      {"path", pathToLevelTwo(), {"-lpb", "-cpb"}, "19/3/4", "1/1 0/0"},
      {"path, off",
       pathToLevelTwo(),
       {"-lpb", "-cpb", "-ppb"},
       "23/4/4",
       "0/0 0/0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-h", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Solved run = solve(text(c.cnf), args);
    ASSERT_EQ(run.r.status, 10) << run.r.out;
    EXPECT_EQ(searchCounts(run.r.out), c.counts);
    EXPECT_EQ(forcedCounts(run.r.out), c.forced);
    EXPECT_TRUE(satisfies(c.cnf, parseModel(run.r.out)));
  }
}

TEST(DPL, RepeatedRunsCountTheSame) {
  Cnf cnf = randomCnf(77, 40, 170, 3, 3);
  for (const char *h : {"1", "2", "4", "5"}) {
    SCOPED_TRACE(h);
    Solved a = solve(text(cnf), {"-h", h, "-r", "9"});
    Solved b = solve(text(cnf), {"-h", h, "-r", "9"});
    EXPECT_EQ(searchCounts(a.r.out), searchCounts(b.r.out));
    EXPECT_NE(searchCounts(a.r.out), "(no counts)");
    EXPECT_EQ(linesWith(a.r.out, "v "), linesWith(b.r.out, "v "));
  }
}

TEST(DPL, TimeOutUnwindsAndReportsUnknown) {
  // Pigeon-hole 12/11 takes about a minute: far beyond the 1 s limit even
  // when the search gets much faster (10/9 now takes under a second).
  Solved run = solve(text(pigeonHole(12, 11)), {"-t", "1"}, "ph12.cnf");
  EXPECT_EQ(run.r.status, 0) << run.r.out;
  EXPECT_EQ(statusLine(run.r.out), "s UNKNOWN");
  // The fraction has no line end: the report's name line follows on it.
  const std::string head = "c Timed Out. Fraction of Space explored: ";
  size_t at = run.r.out.find(head);
  ASSERT_NE(at, std::string::npos) << run.r.out;
  at += head.size();
  int level = 0, used = 0;
  while (sscanf(run.r.out.c_str() + at, "1/2^%d +%n", &level, &used) == 1 &&
         used > 0) {
    at += used;
    used = 0;
  }
  const std::string next = "c ph12.cnf:c \nc Timed out after ";
  EXPECT_EQ(run.r.out.substr(at, next.size()), next) << run.r.out;
  size_t first = run.r.out.find("Fraction of Space");
  EXPECT_EQ(run.r.out.find("Fraction of Space", first + 1), std::string::npos)
      << "printed once, where the limit was noticed";
  std::vector<std::string> table =
      splitLines(readFile(run.dir + "/timetable.dat"));
  ASSERT_EQ(table.size(), 1u);
  std::vector<std::string> fields;
  std::string field;
  for (char ch : table[0] + ",") {
    if (ch == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += ch;
    }
  }
  ASSERT_EQ(fields.size(), 12u) << table[0];
  EXPECT_EQ(fields[0], "ph12.cnf");
  EXPECT_EQ(fields[1], "-1");
}

TEST(DPL, ModelLine) {
  // Variables 2, 4 and 8 occur nowhere; 3 and -5 are merged by preprocessing.
  // Under -h 0: -1; then 3's class false, so 5 true; then -6, which forces 7;
  // then -9.
  const Cnf gaps = {{3, 5}, {-3, -5}, {1, 6, 7}, {-1, 9}, {5, -6, 7}};
  Solved run = solve(cnfToText(gaps, 9), {"-h", "0"});
  ASSERT_EQ(run.r.status, 10) << run.r.out;
  EXPECT_EQ(linesWith(run.r.out, "v "),
            (std::vector<std::string>{"v -1 -3 5 -6 7 -9 0"}));
  EXPECT_NE(run.r.out.find("eqs 1"), std::string::npos) << "merged";
  for (const char *h : {"1", "2", "3", "4", "5"}) {
    SCOPED_TRACE(h);
    Solved other = solve(cnfToText(gaps, 9), {"-h", h});
    std::vector<int> model = parseModel(other.r.out);
    std::vector<int> vars;
    for (int l : model) vars.push_back(std::abs(l));
    EXPECT_EQ(vars, (std::vector<int>{1, 3, 5, 6, 7, 9}));
    EXPECT_TRUE(satisfies(gaps, model));
  }
  Solved quiet = solve(cnfToText(gaps, 9), {"-p"});
  EXPECT_EQ(quiet.r.status, 10);
  EXPECT_EQ(statusLine(quiet.r.out), "s SATISFIABLE");
  EXPECT_TRUE(linesWith(quiet.r.out, "v").empty()) << quiet.r.out;
}

TEST(DPL, ProgressMarks) {
  // clang-format off
  struct Case { const char *name; Cnf cnf; const char *pcr, *marks, *fraction; };
  const Case cases[] = {
      // Three pair levels, 12 literals: a mark at every call after the first.
      {"every branch", pairs(3), "1", "+12/1++2/2++3/3+", ""},
      {"every second branch", pairs(3), "2", "+12/2+", ""},
      // The backjump from level 3 to 1 lowers the first level shown.
      {"after a backjump", dependentCore(1), "1",
       "+12/1++2/2++1/3++2/2++3/3++4/4++5/5+", "1/2^1 +"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Solved run = solve(text(c.cnf), {"-h", "0", "-pcr", c.pcr});
    EXPECT_EQ(searchOutput(run.r.out),
              std::string(c.marks) +
                  "c Solution Found. Fraction of Space Explored: " +
                  c.fraction + "\n");
  }
}

TEST(DPL, DebugTrace) {
  Solved run = solve(text(dependentCore(1)), {"-d", "-h", "0"});
  ASSERT_EQ(run.r.status, 10) << run.r.out;
  EXPECT_EQ(searchOutput(run.r.out),
            "==>Level 1\n"
            "==>Level 1, lit -1   [1,0/1,8].\n"
            "   DPL Finished propagating first value.\n"
            "==>Level 2\n"
            "==>Level 2, lit -2   [1,0/2,0].\n"
            "   DPL Finished propagating first value.\n"
            "==>Level 3\n"
            "==>Level 3, lit -4   [1,4/1,4].\n"
            "   1st contradiction at level 3\n"
            "[1,]\n"
            "   DPL About to propagate 2nd branch lit 4 at level 3.\n"
            "   2nd contradiction at level 3\n"
            "[1,]\n"
            "<==Level 3 (to 1)\n"
            " NoGood at 3:            [1,]\n"
            " NoGood set at btlevel 1 []\n"
            "<++Level 2 direct to 1\n"
            "   DPL About to propagate 2nd branch lit 1 at level 1.\n"
            "   DPL Finished propagating second value.\n"
            "==>Level 2\n"
            "==>Level 2, lit -2   [1,0/2,0].\n"
            "   DPL Finished propagating first value.\n"
            "==>Level 3\n"
            "==>Level 3, lit -4   [1,0/1,0].\n"
            "   DPL Finished propagating first value.\n"
            "==>Level 4\n"
            "==>Level 4, lit -5   [1,0/1,0].\n"
            "   DPL Finished propagating first value.\n"
            "==>Level 5\n"
            "==>Level 5, lit -6   [1,0/1,0].\n"
            "   DPL Finished propagating first value.\n"
            "==>Level 6\n"
            "c Solution Found. Fraction of Space Explored: 1/2^1 +\n");

  // A conflict while choosing: no branch, the levels behind it printed.
  Solved leaf = solve(text(cube()), {"-d", "-h", "4"});
  EXPECT_EQ(leaf.r.status, 20);
  EXPECT_EQ(searchOutput(leaf.r.out),
            "==>Level 1\n"
            " DPL found contradiction in findnext\n"
            "Conflict levels: uniqueset: size=1, [0,]/[0,]\n"
            " NoGood Computed\n"
            "[0,]\n"
            "<==Level 1 (to 0)\n"
            " NoGood at 1:            [0,]\n"
            " NoGood set at btlevel 0 []\n");
}

TEST(DPL, IllegalHeuristicPanicsAfterInitTime) {
  Solved run = solve(text(pairs(2)), {"-h", "6"});
  EXPECT_EQ(run.r.status, 1);
  std::vector<std::string> lines = splitLines(run.r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("c Init time: ", 0), 0u);
  EXPECT_EQ(lines.back(), "FATAL ERROR: findnextfn = 6 Illegal value.");
  EXPECT_EQ(run.r.out.substr(run.r.out.size() - 2), ".\n")
      << "no line end of its own, then panic's";
  EXPECT_TRUE(linesWith(run.r.out, "s ").empty());
  EXPECT_NE(access((run.dir + "/timetable.dat").c_str(), F_OK), 0);
}

TEST(DPL, SearchDeeperThanTheProcessStack) {
  // 16000 levels need about 2 MiB of DPL frames; the process stack is
  // limited to 512 KiB before the solver starts.
  const int k = 16000;
  Cnf cnf = pairs(k);
  std::string dir = makeTempDir();
  writeFile(dir + "/deep.cnf", cnfToText(cnf, 2 * k));
  RunResult r =
      runProgram({"/bin/sh", "-c", "ulimit -s 512 && exec \"$0\" -h 0 deep.cnf",
                  TARVIK_BIN},
                 dir, 300);
  ASSERT_EQ(r.status, 10) << r.out.substr(0, 2000) << r.err;
  EXPECT_EQ(searchCounts(r.out), "16000/1/0");
  EXPECT_TRUE(satisfies(cnf, parseModel(r.out)));
}

namespace {

// A child's output after the theory is built: only what CheckSolution says.
int checkInChild(bool oneTrue, std::string *said) {
  std::string out;
  int status = runInChild(
      [&] {
        // 1 and -2 are merged; literal 2 keeps no value of its own.
        buildTheory("p cnf 3 3\n1 2 0\n-1 -2 0\n1 3 -2 0\n");
        Lit *r = findEqRoot(&THELITS[dimacsToIndex(1)]);
        if (findEqRoot(&THELITS[dimacsToIndex(2)]) != neg(r))
          printf("1 and -2 not merged\n");
        r->value = oneTrue ? 2 : 0;
        neg(r)->value = oneTrue ? 0 : 2;
        printf("--\n");
        CheckSolution();
      },
      &out);
  *said = out.substr(out.find("--\n") + 3);
  return status;
}

} // namespace

TEST(CheckSolution, JudgesByRepresentatives) {
  std::string said;
  EXPECT_EQ(checkInChild(true, &said), 0);
  EXPECT_EQ(said, "");
}

TEST(CheckSolution, UnsatisfiedClauseIsAnInternalError) {
  std::string said;
  EXPECT_EQ(checkInChild(false, &said), 1);
  EXPECT_EQ(said, "Len=3, [1,3,-2,]\n"
                  "c FATAL: Clause is NOT SATISFIED in claimed solution.\n"
                  "FATAL ERROR: Claimed solution leaves 1 input clause(s) "
                  "unsatisfied.\n\n");
}
