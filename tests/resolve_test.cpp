// Binary clause resolution: the quick decisions, the stored resolvents, the
// forced literals, the equivalences handed to equality reduction, the
// switches that hold only during search, and the reasons of the search form.
// Every case runs in its own child, on a theory built by preprocessing and,
// where the case needs a store that resolution never left, clauses entered
// into the store directly.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "inference/inference.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_oracles.h"
#include "support/theory_views.h"
#include "theory/theory.h"

enum Form { kPreprocessing, kSearch };
static const Form kForms[] = {kPreprocessing, kSearch};
static const char *formName(Form f) {
  return f == kPreprocessing ? "preprocessing" : "search";
}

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
        EXPECT_EQ(bclsText(pclschkstack), c.checks);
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
// values and clauses made above the marker with distinct reasons.
TEST(Resolve, SearchFormGivesEachFactItsReason) {
  const char *cnf = "p cnf 4 1\n1 2 3 4 0\n";
  expectInChild("a and b false: the two reasons clash", [&] {
    buildTheory(cnf);
    enterForm(kSearch);
    DAG *d1 = decisionNode(-1, 1), *d2 = decisionNode(-2, 1);
    DAG *e = decisionNode(1, 1);
    assignLit(litOf(-1), d1);
    assignLit(litOf(-2), d2);
    resolveIn(kSearch, 1, 2, e);
    ASSERT_TRUE(CONTRADICTION.flag);
    EXPECT_EQ(CONTRADICTION.dag.left.dag, d1);
    EXPECT_TRUE(isAnd(CONTRADICTION.dag.right.dag, d2, e));
  });
  expectInChild("a false forces b", [&] {
    buildTheory(cnf);
    enterForm(kSearch);
    DAG *d1 = decisionNode(-1, 1), *e = decisionNode(1, 1);
    assignLit(litOf(-1), d1);
    resolveIn(kSearch, 1, 2, e);
    ASSERT_EQ(upstackText(), "2");
    EXPECT_TRUE(isAnd(litOf(2)->dagnode, d1, e));
  });
  expectInChild("b false forces a", [&] {
    buildTheory(cnf);
    enterForm(kSearch);
    DAG *d2 = decisionNode(-2, 1), *e = decisionNode(1, 1);
    assignLit(litOf(-2), d2);
    resolveIn(kSearch, 1, 2, e);
    ASSERT_EQ(upstackText(), "1");
    EXPECT_TRUE(isAnd(litOf(1)->dagnode, d2, e));
  });
  expectInChild("(-a v b) stored forces b", [&] {
    buildTheory(cnf);
    enterForm(kSearch);
    DAG *f = decisionNode(3, 1), *e = decisionNode(1, 1);
    addBclause(litOf(-1), litOf(2), f);
    resolveIn(kSearch, 1, 2, e);
    ASSERT_EQ(upstackText(), "2");
    EXPECT_TRUE(isAnd(litOf(2)->dagnode, e, f));
  });
  expectInChild("(a v -b) stored forces a", [&] {
    buildTheory(cnf);
    enterForm(kSearch);
    DAG *f = decisionNode(3, 1), *e = decisionNode(1, 1);
    addBclause(litOf(1), litOf(-2), f);
    resolveIn(kSearch, 1, 2, e);
    ASSERT_EQ(upstackText(), "1");
    EXPECT_TRUE(isAnd(litOf(1)->dagnode, e, f));
  });
  expectInChild("stored clause and resolvent", [&] {
    buildTheory(cnf);
    enterForm(kSearch);
    DAG *f = decisionNode(3, 1), *e = decisionNode(1, 1);
    addBclause(litOf(-2), litOf(3), f);
    resolveIn(kSearch, 1, 2, e);
    EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(2)), e);
    EXPECT_TRUE(isAnd(findBclauseDAG(indexOf(1), indexOf(3)), e, f));
  });
  expectInChild("a resolvent's forced literal and a resolvent's reason", [&] {
    buildTheory(cnf);
    enterForm(kSearch);
    DAG *f1 = decisionNode(3, 1), *f2 = decisionNode(-3, 1);
    DAG *e = decisionNode(1, 1);
    addBclause(litOf(-1), litOf(3), f1);
    addBclause(litOf(-2), litOf(3), f2);
    resolveIn(kSearch, 1, 2, e);
    // At X = 1, Y = 3 the stored (-1 3) forces Y = 3: AND(e, AND(the head
    // entry's &dagTrue, AND(f2, f1))). X = 3 then meets the stored (3 -2) at
    // Y = 2 and forces 3 again, which keeps the first reason.
    ASSERT_EQ(upstackText(), "3");
    DAG *r = litOf(3)->dagnode;
    ASSERT_TRUE(r && r->type == 0 && r->left.dag == e);
    EXPECT_TRUE(isAnd(r->right.dag, f2, f1));
    EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(2)), e);
    EXPECT_FALSE(haveBclause(indexOf(3), indexOf(2)));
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
