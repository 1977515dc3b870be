// Binary clause resolution: the quick decisions, the stored resolvents, the
// forced literals, the equivalences handed to equality reduction, the
// switches that hold only during search, and the reasons of the search form.
// Every case runs in its own child, on a theory built by preprocessing and,
// where the case needs a store that resolution never left, clauses entered
// into the store directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "inference/inference.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_oracles.h"
#include "support/theory_views.h"
#include "theory/theory.h"

// The search form runs above a level marker at level 1. Literal prune-backs
// belong to the search and are off here: a forced literal is only queued.
static void enterForm(Form f) {
  if (f == kSearch) {
    DOLPB = 0;
    enterSearchLevel(1);
  }
}

// Resolves the queued clause (a v b) (DIMACS numbers) in form f; the search
// form gets reason d.
static void resolveIn(Form f, int a, int b, DAG *d) {
  if (f == kPreprocessing)
    resolvebclsNoUndo(bclsRecord(indexOf(a), indexOf(b), &dagTrue));
  else
    resolvebcls(bclsRecord(indexOf(a), indexOf(b), d));
}

// Each row: a theory, one queued clause, and what must follow in both forms.
struct QuickCase {
  const char *name, *cnf;
  int a, b;
  int conflict;
  const char *queued; // upstack afterwards
  const char *stored; // the store afterwards
};
// clang-format off
static const QuickCase kQuick[] = {
  {"both literals false: conflict", "p cnf 2 2\n-1 0\n-2 0\n", 1, 2, 1, "", ""},
  {"a true, b false: satisfied", "p cnf 2 2\n1 0\n-2 0\n", 1, 2, 0, "", ""},
  {"a false, b true: satisfied", "p cnf 2 2\n-1 0\n2 0\n", 1, 2, 0, "", ""},
  {"already stored, other order", "p cnf 2 1\n1 2 0\n", 2, 1, 0, "", "(1 2)"},
  {"a false forces b", "p cnf 3 2\n-1 0\n2 3 0\n", 1, 2, 0, "2", "(2 3)"},
  {"(-a v b) stored forces b", "p cnf 2 1\n-1 2 0\n", 1, 2, 0, "2", "(-1 2)"},
  {"b false forces a", "p cnf 3 2\n-2 0\n1 3 0\n", 1, 2, 0, "1", "(1 3)"},
  {"(a v -b) stored forces a", "p cnf 2 1\n1 -2 0\n", 1, 2, 0, "1", "(-2 1)"},
  {"(a v a) forces a by the tautology", "p cnf 2 1\n1 2 0\n", -1, -1, 0, "-1",
   "(1 2)"},
  {"(a v -a) is known", "p cnf 2 1\n1 2 0\n", 1, -1, 0, "", "(1 2)"},
  {"new clause is stored", "p cnf 3 1\n1 2 3 0\n", 1, 2, 0, "", "(1 2)"},
};
// clang-format on

TEST(Resolve, QuickDecisionsInBothForms) {
  for (const QuickCase &c : kQuick)
    for (Form f : kForms)
      expectInChild(std::string(c.name) + " / " + formName(f), [&] {
        buildTheory(c.cnf);
        ASSERT_FALSE(CONTRADICTION.flag);
        enterForm(f);
        long resolved = bclsResolved;
        resolveIn(f, c.a, c.b, decisionNode(1, 1));
        EXPECT_EQ(bclsResolved, resolved + 1);
        EXPECT_EQ(CONTRADICTION.flag, c.conflict);
        EXPECT_EQ(upstackText(), c.queued);
        EXPECT_EQ(storedText(), c.stored);
      });
}

// Each row: a theory whose store is closed, one queued clause, the store and
// the queues afterwards (same in both forms).
struct ResolventCase {
  const char *name, *cnf;
  int a, b;
  const char *queued, *stored, *checks;
};
// clang-format off
static const ResolventCase kResolvents[] = {
  {"(1 2) with (-2 3), (-1 4) adds (1 3), (4 2), (4 3)",
   "p cnf 4 2\n-2 3 0\n-1 4 0\n", 1, 2, "",
   "(-2 3) (-1 4) (1 2) (1 3) (2 4) (3 4)", "(4 3) (4 2) (1 3) (1 2)"},
  {"a literal implied by both sides is forced",
   "p cnf 3 2\n-1 3 0\n-2 3 0\n", 1, 2, "3",
   "(-2 3) (-1 3) (1 2)", "(1 2)"},
  {"(X v -Y) stored forces X and ends the inner walk",
   "p cnf 4 3\n-1 3 0\n-2 4 0\n3 -4 0\n", 1, 2, "3",
   "(-4 3) (-2 3) (-2 4) (-1 3) (1 2) (1 4)", "(1 4) (1 2)"},
};
// clang-format on

TEST(Resolve, StoresEveryResolventOrForcesItsLiteral) {
  for (const ResolventCase &c : kResolvents)
    for (Form f : kForms)
      expectInChild(std::string(c.name) + " / " + formName(f), [&] {
        buildTheory(c.cnf);
        ASSERT_FALSE(CONTRADICTION.flag);
        ASSERT_EQ(closureProblems(), "");
        enterForm(f);
        long added = bclsAdded;
        resolveIn(f, c.a, c.b, decisionNode(1, 1));
        EXPECT_FALSE(CONTRADICTION.flag);
        EXPECT_EQ(upstackText(), c.queued);
        EXPECT_EQ(storedText(), c.stored);
        EXPECT_EQ(chkText(), c.checks);
        EXPECT_EQ(bclsAdded - added, sizeclschkstack);
        EXPECT_EQ(pbclstack, nullptr);
        EXPECT_EQ(eqsfound, 0);
      });
}

// A store in which 3 is equivalent to 1 and (-1 v -2) holds, entered
// directly, since resolution would have merged 3 at once. Resolving (1 2)
// then makes 1 equivalent to -2 and, through the store, to 3.
static void enterEquivalenceStore() {
  buildTheory("p cnf 4 1\n1 2 3 4 0\n");
  addBclauseNoUndo(litOf(-1), litOf(-2));
  addBclauseNoUndo(litOf(-1), litOf(3));
  addBclauseNoUndo(litOf(1), litOf(-3));
  addBclauseNoUndo(litOf(-3), litOf(-2));
  ASSERT_EQ(closureProblems(), "");
}

static int rootOf(int dimacs) {
  return indexToDimacs(findEqRoot(litOf(dimacs))->index);
}

TEST(Resolve, MergesEveryLiteralEquivalentToA) {
  for (Form f : kForms)
    expectInChild(formName(f), [&] {
      enterEquivalenceStore();
      enterForm(f);
      resolveIn(f, 1, 2, decisionNode(1, 1));
      EXPECT_FALSE(CONTRADICTION.flag);
      EXPECT_EQ(eqsfound, 2);
      // a's class takes -2 and 3, -a's class their complements
      EXPECT_EQ(rootOf(-2), 1);
      EXPECT_EQ(rootOf(3), 1);
      EXPECT_EQ(rootOf(2), -1);
      EXPECT_EQ(rootOf(-3), -1);
      EXPECT_EQ(rootOf(1), 1);
      EXPECT_EQ(rootOf(4), 4);
      EXPECT_EQ(storedText(), "(-3 -2) (-3 1) (-2 -1) (-1 3) (1 2) (2 3)");
      // every binary clause of a merged literal left its partner's list:
      // the representatives keep only their tautologies
      EXPECT_EQ(litOf(1)->numBcls, 1);
      EXPECT_EQ(litOf(-1)->numBcls, 1);
    });
}

TEST(Resolve, SearchOnlyMergesUnderDoeqsButPreprocessingAlways) {
  for (Form f : kForms)
    expectInChild(formName(f), [&] {
      enterEquivalenceStore();
      DOEQS = 0;
      enterForm(f);
      resolveIn(f, 1, 2, decisionNode(1, 1));
      EXPECT_EQ(eqsfound, f == kSearch ? 0 : 2);
      EXPECT_EQ(rootOf(-2), f == kSearch ? -2 : 1);
      EXPECT_EQ(rootOf(3), f == kSearch ? 3 : 1);
      // the clauses are stored either way
      EXPECT_TRUE(haveBclause(indexOf(1), indexOf(2)));
      EXPECT_TRUE(haveBclause(indexOf(2), indexOf(3)));
    });
}

TEST(Resolve, SearchQueuesHitsOnlyUnderDohypButPreprocessingAlways) {
  for (Form f : kForms)
    expectInChild(formName(f), [&] {
      buildTheory("p cnf 4 2\n-2 3 0\n-1 4 0\n");
      DOHYP = 0;
      enterForm(f);
      long added = bclsAdded;
      resolveIn(f, 1, 2, decisionNode(1, 1));
      EXPECT_EQ(bclsAdded - added, 4);
      EXPECT_EQ(sizeclschkstack, f == kSearch ? 0 : 4);
    });
}

TEST(Resolve, EqualitiesWaitWhileTheirLiteralIsQueued) {
  // preprocessing: a queued to become true, no equivalence is collected
  expectInChild("a queued / preprocessing", [] {
    enterEquivalenceStore();
    pushupstackNoUndo(indexOf(1));
    resolveIn(kPreprocessing, 1, 2, &dagTrue);
    EXPECT_EQ(eqsfound, 0);
    EXPECT_EQ(rootOf(-2), -2);
  });
  // search: every equivalence is counted, but a merge whose literal is
  // queued changes nothing
  expectInChild("merged literal queued / search", [] {
    enterEquivalenceStore();
    enterForm(kSearch);
    pushupstack(indexOf(3), decisionNode(3, 1));
    resolveIn(kSearch, 1, 2, decisionNode(1, 1));
    EXPECT_EQ(eqsfound, 2);
    EXPECT_EQ(rootOf(-2), 1);
    EXPECT_EQ(rootOf(3), 3);
    EXPECT_EQ(rootOf(-3), -3);
  });
}

// The reasons of the search form, on a theory with no binary clause and
// values and clauses made above the marker with distinct reasons. Each row:
// up to two facts, each a literal made true (b = 0) or a stored clause
// (a v b), with a decision node for reasonLit as its reason, named; then
// (1 2) is resolved with reason e. What must follow: the conflict's two
// reasons ("" for none), the queued literals, the store, and the reasons of
// the listed literals (b = 0) and stored clauses, with the names of the
// facts' reasons and of e.
struct ReasonFact {
  int a, b, reasonLit;
  const char *name;
};
struct ReasonOf {
  int a, b;
  const char *reason;
};
struct ReasonCase {
  const char *name;
  std::vector<ReasonFact> facts;
  const char *conflict, *queued, *stored;
  std::vector<ReasonOf> reasons;
};
// clang-format off
static const ReasonCase kReasons[] = {
  {"a and b false: the two reasons clash",
   {{-1, 0, -1, "d1"}, {-2, 0, -2, "d2"}}, "d1 | AND(d2,e)", "", "", {}},
  {"a false forces b", {{-1, 0, -1, "d1"}}, "", "2", "",
   {{2, 0, "AND(d1,e)"}}},
  {"b false forces a", {{-2, 0, -2, "d2"}}, "", "1", "",
   {{1, 0, "AND(d2,e)"}}},
  {"(-a v b) stored forces b", {{-1, 2, 3, "f"}}, "", "2", "(-1 2)",
   {{2, 0, "AND(e,f)"}}},
  {"(a v -b) stored forces a", {{1, -2, 3, "f"}}, "", "1", "(-2 1)",
   {{1, 0, "AND(e,f)"}}},
  {"stored clause and resolvent", {{-2, 3, 3, "f"}}, "", "",
   "(-2 3) (1 2) (1 3)", {{1, 2, "e"}, {1, 3, "AND(e,f)"}}},
  // At X = 1, Y = 3 the stored (-1 3) forces Y = 3: AND(e, AND(the head
  // entry's &dagTrue, AND(f2, f1))), and an AND with &dagTrue is its other
  // side. X = 3 then meets the stored (3 -2) at Y = 2 and forces 3 again,
  // which keeps the first reason; (3 2) is not stored.
  {"a resolvent's forced literal and a resolvent's reason",
   {{-1, 3, 3, "f1"}, {-2, 3, -3, "f2"}}, "", "3", "(-2 3) (-1 3) (1 2)",
   {{3, 0, "AND(e,AND(f2,f1))"}, {1, 2, "e"}}},
};
// clang-format on

TEST(Resolve, SearchFormGivesEachFactItsReason) {
  for (const ReasonCase &c : kReasons)
    expectInChild(c.name, [&] {
      buildTheory("p cnf 4 1\n1 2 3 4 0\n");
      enterForm(kSearch);
      std::vector<DAG *> reasons;
      for (const ReasonFact &x : c.facts) {
        reasons.push_back(decisionNode(x.reasonLit, 1));
        nameNode(reasons.back(), x.name);
      }
      DAG *e = decisionNode(1, 1);
      nameNode(e, "e");
      for (size_t k = 0; k < c.facts.size(); k++) {
        const ReasonFact &x = c.facts[k];
        if (x.b == 0)
          assignLit(litOf(x.a), reasons[k]);
        else
          addBclause(litOf(x.a), litOf(x.b), reasons[k]);
      }
      resolveIn(kSearch, 1, 2, e);
      if (*c.conflict) {
        ASSERT_TRUE(CONTRADICTION.flag);
        EXPECT_EQ(dagText(CONTRADICTION.dag.left.dag) + " | " +
                      dagText(CONTRADICTION.dag.right.dag),
                  c.conflict);
      } else {
        EXPECT_FALSE(CONTRADICTION.flag);
      }
      ASSERT_EQ(upstackText(), c.queued);
      EXPECT_EQ(storedText(), c.stored);
      for (const ReasonOf &r : c.reasons)
        EXPECT_EQ(dagText(r.b == 0
                              ? litOf(r.a)->dagnode
                              : findBclauseDAG(indexOf(r.a), indexOf(r.b))),
                  r.reason)
            << r.a << " " << r.b;
    });
}

// Undoing the level takes back every clause stored and every merge made by
// the search form.
TEST(Resolve, UndoRestoresTheTheory) {
  expectInChild("equivalences", [] {
    enterEquivalenceStore();
    std::string before = theorySnapshot(false);
    enterForm(kSearch);
    resolveIn(kSearch, 1, 2, decisionNode(1, 1));
    ASSERT_EQ(rootOf(-2), 1);
    EXPECT_EQ(litOf(-2)->eqdagnode, findBclauseDAG(indexOf(1), indexOf(2)));
    dropQueues();
    undoRestore();
    EXPECT_EQ(theorySnapshot(false), before);
    for (int i = 0; i < NLITS; i++)
      EXPECT_EQ(THELITS[i].eqdagnode, &dagTrue) << indexToDimacs(i);
  });
  expectInChild("resolvents", [] {
    buildTheory("p cnf 4 2\n-2 3 0\n-1 4 0\n");
    std::string before = theorySnapshot(false);
    enterForm(kSearch);
    resolveIn(kSearch, 1, 2, decisionNode(1, 1));
    ASSERT_EQ(storedText(), "(-2 3) (-1 4) (1 2) (1 3) (2 4) (3 4)");
    dropQueues();
    undoRestore();
    EXPECT_EQ(theorySnapshot(false), before);
  });
}

// Implication chains over nvars variables (each literal implies the next of
// its chain; some chains close into cycles of equivalent literals), sparse
// links between chains and ternary clauses over the chained variables, from
// a fixed seed: long binary lists of every size, with merges and hits. Every
// chained literal is true in one hidden model, so no conflict ends the work.
static std::string chainProblem(uint64_t seed, int nvars, int chains, int len,
                                int cycles, int links, int ternary) {
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  auto next = [&s](int n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (int)((s >> 33) % (uint64_t)n);
  };
  auto anyLit = [&](int n) { return (next(2) ? 1 : -1) * (1 + next(n)); };
  auto modelLit = [](int v) { return (v * 2654435761u) >> 31 ? v : -v; };
  Cnf cnf;
  std::vector<int> chained;
  for (int c = 0; c < chains; c++) {
    std::vector<int> chain;
    for (int k = 0; k < len; k++) chain.push_back(modelLit(1 + next(nvars)));
    for (int k = 0; k + 1 < len; k++) cnf.push_back({-chain[k], chain[k + 1]});
    if (c < cycles) cnf.push_back({-chain[len - 1], chain[0]});
    chained.insert(chained.end(), chain.begin(), chain.end());
  }
  int n = (int)chained.size();
  for (int k = 0; k < links; k++)
    cnf.push_back({chained[next(n)], chained[next(n)]});
  for (int k = 0; k < ternary; k++)
    cnf.push_back({chained[next(n)], chained[next(n)], anyLit(nvars)});
  return cnfToText(cnf, nvars);
}

// The membership bits in partner sets (BITMATRIXMAXLITS 0) must give every
// decision the bit matrix gives: preprocessing of the whole problem, then one
// clause resolved by the search form and the work it queues, leave the same
// theory (lists in order), queues and counters. The partner sets meet walks
// both shorter and longer than the sets they probe, and sets kept as rows.
TEST(Resolve, PartnerSetsDecideAsTheMatrixDoes) {
  struct ModeCase {
    const char *name;
    uint64_t seed;
    int nvars, chains, len, cycles, links, ternary;
  };
  // clang-format off
  static const ModeCase kModes[] = {
      {"short chains", 1, 1500, 60, 8, 6, 40, 3000},
      {"long chains", 2, 2000, 12, 40, 2, 10, 1500},
      {"many links", 3, 1200, 30, 15, 0, 120, 2000},
  };
  // clang-format on
  for (const ModeCase &c : kModes) {
    std::string cnf = chainProblem(c.seed, c.nvars, c.chains, c.len, c.cycles,
                                   c.links, c.ternary);
    auto run = [&cnf](int bound) {
      return textFromChild([&cnf, bound] {
        BITMATRIXMAXLITS = bound;
        buildTheory(cnf);
        std::string pre = theorySnapshot(true) + countersText();
        if (CONTRADICTION.flag) return pre;
        // (-f v t) for the two active literals f and t in the most n-ary
        // clauses (of two variables): the clauses holding f are tested
        int f = -1, t = -1;
        for (int i = 0; i < NLITS; i++) {
          if (!isActiveLit(&THELITS[i])) continue;
          int n = THELITS[i].numncls;
          if (f < 0 || n > THELITS[f].numncls) {
            if (f >= 0 && (f ^ i) > 1) t = f;
            f = i;
          } else if ((f ^ i) > 1 && (t < 0 || n > THELITS[t].numncls)) {
            t = i;
          }
        }
        if (t < 0) return pre;
        enterForm(kSearch);
        resolvebcls(bclsRecord(f ^ 1, t, decisionNode(1, 1)));
        propagateStacks();
        return pre + "search\n" + theorySnapshot(true) + countersText();
      });
    };
    std::string matrix = run(8192), sets = run(0);
    SCOPED_TRACE(c.name);
    // the case does what it is for: many clauses stored, merges and hits of
    // both tests, no conflict
    size_t search = matrix.find("search\n");
    ASSERT_NE(search, std::string::npos);
    std::string after = matrix.substr(search);
    EXPECT_GT(counterIn(after, "bclsAdded"), 2000);
    EXPECT_GT(counterIn(after, "eqsfound"), 0);
    EXPECT_GT(counterIn(after, "nClausesHits"), 0);
    EXPECT_GT(counterIn(after, "clauseHitsChecked"), 0);
    EXPECT_EQ(matrix.find("conflict 1"), std::string::npos);
    EXPECT_TRUE(matrix == sets)
        << "first difference at byte "
        << std::mismatch(matrix.begin(), matrix.end(), sets.begin(), sets.end())
                   .first -
               matrix.begin();
  }
}
