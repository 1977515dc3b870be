// Heuristic dispatch, the pure-literal step and heuristics 0, 1, 2, 3 and 5:
// which literal each returns, what it queues or propagates, its tie rules,
// heuristic 5's memory by level, and that nothing a heuristic derives is
// false in a model of the input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"

// DIMACS number of a heuristic's result; 0 for -1.
static long dimacsOf(int lit) { return lit < 0 ? 0 : indexToDimacs(lit); }

TEST(Dispatch, IllegalHeuristicNumberPanics) {
  for (int h : {6, -1}) {
    SCOPED_TRACE(h);
    FINDNEXTFN = h;
    EXPECT_EXIT(
        {
          fflush(stdout);
          dup2(2, 1);
          findNext(1);
        },
        testing::ExitedWithCode(1),
        "FATAL ERROR: findnextfn = " + std::to_string(h) + " Illegal value\\.");
  }
}

// LITBUF serves heuristic 2 (one entry per variable) and heuristic 5 (one
// per level, and levels reach NACTIVELITS / 2 + 1).
TEST(Dispatch, InitHeurSizesScratchForVariablesAndLevels) {
  struct Case {
    const char *name, *cnf;
    long litbufSize, nclauses;
  };
  static const Case kCases[] = {
      {"all five active: levels up to 6", "p cnf 5 1\n1 2 3 4 5 0\n", 7, 1},
      {"four of five fixed: one per variable",
       "p cnf 5 5\n1 0\n2 0\n3 0\n4 0\n-1 -2 -3 5 0\n", 5, 1},
      {"no variables", "p cnf 0 0\n", 2, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<long> got = numbersFromChild([&] {
      openLevelOne(c.cnf);
      long unset = 0;
      for (int i = 0; i < LITBUFSIZE; i++) unset += LITBUF[i] == -1;
      return std::vector<long>{LITBUFSIZE, unset, NCLAUSES, satisfiedCount(),
                               lookMarkCount() == 0};
    });
    EXPECT_EQ(
        got, (std::vector<long>{c.litbufSize, c.litbufSize, c.nclauses, 0, 1}));
  }
}

TEST(Heuristic0, ReturnsNegativeLiteralOfFirstActiveVariable) {
  struct Case {
    const char *name, *cnf;
    long result;
  };
  static const Case kCases[] = {
      // 1 is fixed; 2 is pure, but heuristic 0 has no pure step
      {"first variable fixed", "p cnf 3 2\n1 0\n-1 2 3 0\n", -2},
      {"every variable fixed", "p cnf 2 2\n1 0\n-2 0\n", 0},
      {"first variable free", "p cnf 3 1\n1 2 3 0\n", -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<long> got = numbersFromChild([&] {
      openLevelOne(c.cnf);
      FINDNEXTFN = 0;
      long r = dimacsOf(findNext(1));
      return std::vector<long>{r, pureReductions, upstack->count};
    });
    EXPECT_EQ(got, (std::vector<long>{c.result, 0, 0}));
  }
}

// A pure literal is queued with a type-3 reason and its variable is not
// chosen; heuristics 3 to 5 propagate it at once, 1 and 2 leave it queued.
// The reason names the literal made true in heuristic 2, the positive
// literal in the others. Heuristic 4's final heuristic 2 finds the other
// variables pure once the pure literal has satisfied every clause.
TEST(PureLiteral, QueuesPureLiteralAndSkipsItsVariable) {
  static const char *kPosPure = "p cnf 3 2\n1 2 3 0\n-1 -2 3 0\n";
  static const char *kNegPure = "p cnf 3 2\n1 2 -3 0\n-1 -2 -3 0\n";
  static const char *kNoClause = "p cnf 2 2\n1 0\n1 2 0\n"; // 2 left bare
  struct Case {
    const char *name, *cnf;
    int heuristic, pure;
    long result, pures, value, queued, left, iFib;
  };
  // clang-format off
  static const Case kCases[] = {
    {"-3 occurs nowhere", kPosPure, 1, 3, -1, 1, 1, 1, 3, 16},
    {"-3 occurs nowhere", kPosPure, 2, 3, -2, 1, 1, 1, 3, 15},
    {"-3 occurs nowhere", kPosPure, 3, 3, -1, 1, 2, 0, 3, 16},
    {"-3 occurs nowhere", kPosPure, 4, 3,  0, 3, 2, 0, 3, 16},
    {"-3 occurs nowhere", kPosPure, 5, 3, -1, 1, 2, 0, 3, 16},
    {"3 occurs nowhere",  kNegPure, 1, -3, -1, 1, 1, 1, 3, 16},
    {"3 occurs nowhere",  kNegPure, 2, -3, -2, 1, 1, 1, -3, 15},
    {"3 occurs nowhere",  kNegPure, 3, -3, -1, 1, 2, 0, 3, 16},
    {"3 occurs nowhere",  kNegPure, 4, -3,  0, 3, 2, 0, 3, 16},
    {"3 occurs nowhere",  kNegPure, 5, -3, -1, 1, 2, 0, 3, 16},
    {"2 in no clause",    kNoClause, 1, 2, 0, 1, 1, 1, 2, 16},
    {"2 in no clause",    kNoClause, 2, 2, 0, 1, 1, 1, 2, 16},
    {"2 in no clause",    kNoClause, 3, 2, 0, 1, 2, 0, 2, 16},
    {"2 in no clause",    kNoClause, 4, 2, 0, 1, 2, 0, 2, 16},
    {"2 in no clause",    kNoClause, 5, 2, 0, 1, 2, 0, 2, 16}};
  // clang-format on
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ", heuristic " +
                 std::to_string(c.heuristic));
    std::vector<long> got = numbersFromChild([&] {
      openLevelOne(c.cnf);
      FINDNEXTFN = c.heuristic;
      long r = dimacsOf(findNext(1));
      Lit *L = litOf(c.pure);
      return std::vector<long>{r,
                               pureReductions,
                               L->value,
                               upstack->in[L->index],
                               L->dagnode ? L->dagnode->type : -1,
                               L->dagnode ? indexToDimacs(L->dagnode->left.lit)
                                          : 0,
                               L->dagnode ? L->dagnode->right.level : -1,
                               iFib};
    });
    EXPECT_EQ(got, (std::vector<long>{c.result, c.pures, c.value, c.queued, 3,
                                      c.left, 0, c.iFib}));
  }
}

// Heuristic 1 scores numBcls; on an equal score only a strictly larger
// score on numncls replaces the choice. The literal returned is the one with
// fewer binary clauses, the negative one on equal counts.
TEST(Heuristic1, ScoreTieBreakAndSide) {
  struct Case {
    const char *name, *cnf;
    long result;
  };
  static const Case kCases[] = {
      {"equal scores keep the first", "p cnf 3 2\n1 2 3 0\n-1 -2 -3 0\n", -1},
      {"later variable with more n-ary clauses replaces",
       "p cnf 5 4\n1 2 3 0\n-1 -2 -3 0\n2 4 5 0\n-2 -4 -5 0\n", -2},
      {"more binary clauses win",
       "p cnf 5 5\n1 2 4 0\n-1 -2 -5 0\n-4 -5 1 0\n3 4 0\n-3 5 0\n", -3},
      {"positive literal has fewer binary clauses",
       "p cnf 4 3\n-1 2 0\n1 3 4 0\n-2 -3 -4 0\n", 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<long> got = numbersFromChild([&] {
      openLevelOne(c.cnf);
      FINDNEXTFN = 1;
      return std::vector<long>{dimacsOf(findNext(1)), pureReductions};
    });
    EXPECT_EQ(got, (std::vector<long>{c.result, 0}));
  }
}

// 1 and -1 have 1451 binary clauses each, so pairScore(1451, 1451) wraps
// negative; every other variable is pure. Variable 1 is still chosen: a -1
// here would make DPL report the open variable 1 as a model.
TEST(Heuristics12, WrappedScoreStillChoosesTheVariable) {
  ASSERT_LT(pairScore(1451, 1451), 0);
  for (int h : {1, 2}) {
    SCOPED_TRACE(h);
    std::vector<long> got = numbersFromChild([&] {
      std::string cnf = "p cnf 1451 1\n";
      for (int v = 1; v <= 1451; v++) cnf += std::to_string(v) + " ";
      openLevelOne(cnf + "0\n");
      for (int v = 2; v <= 1451; v++) {
        storeBin(1, v);
        storeBin(-1, v);
      }
      FINDNEXTFN = h;
      long r = dimacsOf(findNext(1));
      return std::vector<long>{r, pureReductions};
    });
    EXPECT_EQ(got, (std::vector<long>{-1, 1450}));
  }
}

// Every variable ties: the draw picks LITBUF[draw % 5] from the candidates
// in scan order.
TEST(Heuristic2, DrawsAmongTiedCandidates) {
  for (int seed = 0; seed < 5; seed++) {
    SCOPED_TRACE(seed);
    FibSeed(seed);
    int draw = FibRand();
    std::vector<long> got = numbersFromChild([&] {
      openLevelOne("p cnf 5 2\n1 2 3 4 5 0\n-1 -2 -3 -4 -5 0\n", seed);
      FINDNEXTFN = 2;
      long r = findNext(1);
      return std::vector<long>{r,         LITBUF[0], LITBUF[1], LITBUF[2],
                               LITBUF[3], LITBUF[4], iFib};
    });
    EXPECT_EQ(got, (std::vector<long>{2 * (draw % 5), 0, 2, 4, 6, 8, 15}));
  }
}

// Variables 1 and 2 tie; the drawn candidate is returned by the side rule:
// +1 has fewer binary clauses than -1, while -2 and +2 have 1 and 2.
TEST(Heuristic2, DrawnVariableReturnsSideWithFewerBinaryClauses) {
  for (int seed = 0; seed < 6; seed++) {
    SCOPED_TRACE(seed);
    FibSeed(seed);
    long expect = FibRand() % 2 == 0 ? 1 : -2;
    std::vector<long> got = numbersFromChild([&] {
      openLevelOne("p cnf 4 3\n-1 2 0\n1 3 4 0\n-2 -3 -4 0\n", seed);
      long r = dimacsOf(findNext2(1));
      return std::vector<long>{r, LITBUF[0], LITBUF[1]};
    });
    EXPECT_EQ(got, (std::vector<long>{expect, indexOf(-1), indexOf(-2)}));
  }
}

// One candidate still costs one draw; no candidate costs none (see the
// pure-literal table).
TEST(Heuristic2, SingleCandidateDrawsOnce) {
  struct Case {
    const char *name, *cnf;
    long result, pures;
  };
  static const Case kCases[] = {
      {"the others are pure", "p cnf 3 2\n1 2 3 0\n-1 2 3 0\n", -1, 2},
      {"one best score",
       "p cnf 5 5\n1 2 4 0\n-1 -2 -5 0\n-4 -5 1 0\n3 4 0\n-3 5 0\n", -3, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<long> got = numbersFromChild([&] {
      openLevelOne(c.cnf);
      long r = dimacsOf(findNext2(1));
      return std::vector<long>{r, pureReductions, iFib, jFib};
    });
    EXPECT_EQ(got, (std::vector<long>{c.result, c.pures, 15, 3}));
  }
}

// Clauses of 1 and 3 (n-ary) and (1 2), (1 3) stored: with 1 false, 2 and 3
// are true. Counted: (1 4 5) through the tautology entry and (-2 -3 4) once
// through each of -2 and -3; (-2 3 5) is satisfied by 3; the 4-clause is
// not a 3-clause.
TEST(NewBinCount, CountsReducedThreeClauses) {
  std::vector<long> got = numbersFromChild([] {
    openLevelOne("p cnf 5 4\n-2 -3 4 0\n-2 3 5 0\n1 4 5 0\n-2 1 4 5 0\n");
    storeBin(1, 2);
    storeBin(1, 3);
    long pos = newBinCount(litOf(1));
    long neg = newBinCount(litOf(-1)); // 1 true: only -1's own clauses
    return std::vector<long>{pos, neg, satisfiedCount()};
  });
  EXPECT_EQ(got, (std::vector<long>{3, 0, 0}));
}

// Variables 1 and 2 each have one binary clause, so their counts come from
// the walk; variable 3 has none, so heuristic 3 takes its num3cls. All three
// score 1027; the num3cls tie-break of 1 and 2 is 2, of 3 it is 1027.
// Heuristic 3 therefore moves to 3 (strictly larger) but not to 2 (equal);
// heuristic 5 keeps the first.
TEST(Heuristic35, EqualScores) {
  struct Case {
    const char *name, *cnf;
    long h3, h5;
  };
  static const Case kCases[] = {
      {"all equal", "p cnf 3 2\n1 2 3 0\n-1 -2 -3 0\n", -1, -1},
      {"tie-break differs",
       "p cnf 7 5\n1 2 0\n-1 5 6 0\n-2 7 4 0\n3 5 7 0\n-3 6 4 0\n", -3, -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    for (int h : {3, 5}) {
      SCOPED_TRACE(h);
      std::vector<long> got = numbersFromChild([&] {
        openLevelOne(c.cnf);
        FINDNEXTFN = h;
        return std::vector<long>{dimacsOf(findNext(1))};
      });
      EXPECT_EQ(got, (std::vector<long>{h == 3 ? c.h3 : c.h5}));
    }
  }
}

// LITBUF[level] holds the variable heuristic 5 chose last at that level;
// the next call at that level skips it. Levels are independent.
TEST(Heuristic5, SkipsLastChoiceOfTheSameLevel) {
  std::vector<long> got = numbersFromChild([] {
    openLevelOne("p cnf 3 2\n1 2 3 0\n-1 -2 -3 0\n");
    std::vector<long> v;
    for (int level : {1, 1, 1, 2}) {
      v.push_back(dimacsOf(findNext5(level)));
      v.push_back(LITBUF[level]);
    }
    return v;
  });
  EXPECT_EQ(got, (std::vector<long>{-1, 0, -2, 1, -1, 0, -1, 0}));
}

TEST(Heuristic5, SkippedVariableGetsNoPureStep) {
  std::vector<long> got = numbersFromChild([] {
    openLevelOne("p cnf 3 2\n1 2 3 0\n-1 -2 3 0\n"); // 3 is pure
    LITBUF[1] = 2;
    long r = dimacsOf(findNext5(1));
    return std::vector<long>{r, pureReductions, litOf(3)->value, upstack->count,
                             LITBUF[1]};
  });
  EXPECT_EQ(got, (std::vector<long>{-1, 0, 1, 0, 0}));
}

TEST(Heuristic5, NoChoiceStoresVariableZero) {
  std::vector<long> got = numbersFromChild([] {
    openLevelOne("p cnf 2 2\n1 0\n1 2 0\n"); // 2 is pure, then none is left
    long r = findNext5(2); // levels reach NACTIVELITS / 2 + 1 = 2
    return std::vector<long>{r, LITBUF[2], LITBUF[1]};
  });
  EXPECT_EQ(got, (std::vector<long>{-1, 0, -1}));
}

// What a heuristic call leaves in the theory, in the file's numbering: the
// conflict flag, the result, pure choices, true representatives, merged
// literals with their representatives, every stored binary clause, and
// whether undoing to the marker restores the store exactly.
static int fileLit(int i) {
  int v = orig_varnum[i / 2] + 1;
  return (i & 1) ? v : -v;
}
static std::string reportAfterHeuristic(int h) {
  std::vector<std::pair<bool, DAG *>> before = storeSnapshot();
  FINDNEXTFN = h;
  int r = findNext(1);
  if (!CONTRADICTION.flag) propagateStacks(); // as DPL does after the call
  std::ostringstream s;
  s << "C " << (int)CONTRADICTION.flag << "\nR " << (r < 0 ? 0 : fileLit(r))
    << "\n";
  for (int i = 0; i < NLITS; i++) {
    Lit *L = &THELITS[i];
    if (L->dagnode && L->dagnode->type == 3) s << "P " << fileLit(i) << "\n";
    if (L->eq == L && L->value == 2) s << "F " << fileLit(i) << "\n";
    if (L->eq != L)
      s << "E " << fileLit(i) << " " << fileLit(findEqRoot(L)->index) << "\n";
    for (BinLitCls *e = L->bclauses.next; e->next; e = e->next)
      s << "B " << fileLit(i) << " " << fileLit(e->lit->index) << "\n";
  }
  undoRestore();
  s << "U " << (storeSnapshot() == before) << "\n";
  return s.str();
}

static bool holds(uint32_t m, int lit) {
  return ((m >> (abs(lit) - 1)) & 1) == (lit > 0 ? 1u : 0u);
}

// Pure choices keep a satisfiable theory satisfiable but cut models away, so
// the derived facts are checked against the models that agree with them.
TEST(Heuristics, DerivedFactsHoldInEveryModelOfTheirChoices) {
  int satisfiable = 0, solved = 0;
  for (int seed = 1; seed <= 40; seed++) {
    int nvars = 8 + seed % 5;
    Cnf cnf = randomCnf(seed, nvars, nvars * 2 + seed % 9, 2, 3);
    std::vector<uint32_t> models = allModels(cnf, nvars);
    for (int h = 0; h <= 5; h++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", heuristic " +
                   std::to_string(h));
      std::string text = textFromChild([&] {
        openLevelOne(cnfToText(cnf, nvars), seed);
        if (CONTRADICTION.flag) return std::string("C 1\nU 1\n");
        return reportAfterHeuristic(h);
      });
      std::istringstream in(text);
      std::string tag;
      int flag = 0, result = 0;
      bool restored = false;
      std::vector<int> pures, facts;
      std::vector<std::pair<int, int>> eqs, clauses;
      while (in >> tag) {
        int a, b;
        if (tag == "C")
          in >> flag;
        else if (tag == "R")
          in >> result;
        else if (tag == "U")
          in >> restored;
        else if (tag == "P")
          in >> a, pures.push_back(a);
        else if (tag == "F")
          in >> a, facts.push_back(a);
        else if (tag == "E")
          in >> a >> b, eqs.push_back({a, b});
        else if (tag == "B")
          in >> a >> b, clauses.push_back({a, b});
      }
      EXPECT_TRUE(restored);
      if (models.empty()) continue;
      satisfiable++;
      ASSERT_EQ(flag, 0) << text;
      std::vector<uint32_t> kept;
      for (uint32_t m : models) {
        bool ok = true;
        for (int p : pures) ok = ok && holds(m, p);
        if (ok) kept.push_back(m);
      }
      ASSERT_FALSE(kept.empty()) << text;
      for (uint32_t m : kept) {
        for (int f : facts) EXPECT_TRUE(holds(m, f)) << f;
        for (auto [a, b] : eqs)
          EXPECT_EQ(holds(m, a), holds(m, b)) << a << "=" << b;
        for (auto [a, b] : clauses)
          EXPECT_TRUE(holds(m, a) || holds(m, b)) << a << " " << b;
      }
      if (result != 0) continue;
      // -1: DPL takes the assignment as a model, so it must satisfy every
      // input clause but the tautologies, which the reader drops
      solved++;
      Cnf proper;
      for (const auto &cl : cnf) {
        bool taut = false;
        for (int a : cl)
          for (int b : cl) taut = taut || a == -b;
        if (!taut) proper.push_back(cl);
      }
      std::vector<int> trueLits = facts;
      for (auto [a, b] : eqs)
        for (int f : facts)
          if (f == b) trueLits.push_back(a);
      EXPECT_TRUE(satisfies(proper, trueLits)) << cnfToText(cnf, nvars) << text;
    }
  }
  EXPECT_GT(satisfiable, 60); // the sample must exercise the checks
  RecordProperty("solved", solved);
}
