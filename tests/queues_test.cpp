// Propagation queues: the UniqueSet, queuing literals and binary clauses in
// both forms, the preprocessing loop's switch to checking every clause, the
// emptying after a conflict and the propagation of merged literals.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"

TEST(Queues, UniqueSetIsLifoAndClearsOnlyItsMembers) {
  UniqueSet s(6);
  usAdd(&s, 3);
  usAdd(&s, 1);
  usAdd(&s, 3); // already in: not stored twice
  usAdd(&s, 5);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(captureStdout([&] { s.print(); }),
            "uniqueset: size=3, [3,1,5,]/[1,3,5,]");
  EXPECT_EQ(usPop(&s), 5);
  EXPECT_EQ(s.in[5], 0);
  usAdd(&s, 0);
  EXPECT_EQ(usPop(&s), 0);
  EXPECT_EQ(usPop(&s), 1);
  usClear(&s);
  EXPECT_EQ(s.count, 0);
  for (int i = 0; i < s.size; i++) EXPECT_EQ(s.in[i], 0) << i;

  UniqueSet none(0); // a theory without n-ary clauses
  EXPECT_EQ(none.size, 0);
  usClear(&none);
  EXPECT_EQ(captureStdout([&] { none.print(); }), "uniqueset: size=0, []/[]");
}

// Literal 1 is true (unit clause), so -1 is false; 2 and 3 are unassigned.
static const char *kValues = "p cnf 3 2\n1 0\n-1 2 3 0\n";

struct PushCase {
  const char *name;
  int first, second; // DIMACS literals queued in turn; second 0: none
  bool conflict;
  int queued; // upstack count afterwards
};
// clang-format off
static const PushCase kPush[] = {
    {"complement already queued", 2, -2, true, 1},
    {"already queued: queued once", 2, 2, false, 1},
    {"already true: nothing", 1, 0, false, 0},
    {"already false: conflict", -1, 0, true, 0},
};
// clang-format on

TEST(Queues, QueuingALiteralDependsOnItsValueAndTheQueue) {
  for (const PushCase &c : kPush) {
    expectInChild(std::string(c.name) + " (preprocessing)", [&] {
      buildTheory(kValues);
      pushupstackNoUndo(indexOf(c.first));
      if (c.second) pushupstackNoUndo(indexOf(c.second));
      EXPECT_EQ(CONTRADICTION.flag, c.conflict);
      EXPECT_EQ(upstack->count, c.queued);
    });
    expectInChild(std::string(c.name) + " (search)", [&] {
      searchTheory(kValues);
      DAG *r1 = decisionNode(c.first, 1), *r2 = decisionNode(c.second, 1);
      pushupstack(indexOf(c.first), r1);
      DAG *last = r1;
      if (c.second) pushupstack(indexOf(c.second), last = r2);
      EXPECT_EQ(CONTRADICTION.flag, c.conflict);
      EXPECT_EQ(upstack->count, c.queued);
      if (c.conflict) { // the new reason against the complement's
        int clash = c.second ? indexOf(c.second) : indexOf(c.first);
        EXPECT_EQ(CONTRADICTION.dag.left.dag, last);
        EXPECT_EQ(CONTRADICTION.dag.right.dag, THELITS[clash ^ 1].dagnode);
      }
      if (c.queued) { // the first reason stays
        EXPECT_EQ(THELITS[indexOf(c.first)].dagnode, r1);
      }
      if (c.first == 1) { // a true literal keeps its reason
        EXPECT_EQ(THELITS[indexOf(1)].dagnode, &dagTrue);
      }
    });
  }
}

// (-1 v 2) is stored; 3 is true, so -3 is false; 4 is free (its clause is
// satisfied by 3).
static const char *kStored = "p cnf 4 3\n-1 2 0\n3 0\n1 2 3 4 0\n";

struct BclsCase {
  const char *name;
  int a, b;
  int forced;  // DIMACS literal queued instead of the clause; 0: none
  bool clause; // the clause itself waits on pbclstack
};
// clang-format off
static const BclsCase kBcls[] = {
    {"stored clause", -1, 2, 0, false},
    {"stored clause, other order", 2, -1, 0, false},
    {"tautology", 4, -4, 0, false},
    {"(x v x) meets the tautology", 4, 4, 4, false},
    {"(a v b) with (-a v b) stored", 1, 2, 2, false},
    {"(a v b) with (a v -b) stored", 2, 1, 2, false},
    {"a false", -3, 4, 4, false},
    {"b false", 4, -3, 4, false},
    {"new clause", 1, 4, 0, true},
};
// clang-format on

TEST(Queues, BinaryClauseIsSettledByTheBitMatrixBeforeQueuing) {
  for (const BclsCase &c : kBcls) {
    for (int search = 0; search < 2; search++) {
      expectInChild(std::string(c.name) + (search ? " (search)" : ""), [&] {
        DAG *r = nullptr;
        if (search) {
          searchTheory(kStored);
          r = decisionNode(c.a, 1);
          pushbclsstack(indexOf(c.a), indexOf(c.b), r);
        } else {
          buildTheory(kStored);
          pushbclsstackNoUndo(indexOf(c.a), indexOf(c.b));
        }
        EXPECT_FALSE(CONTRADICTION.flag);
        EXPECT_EQ(upstack->count, c.forced ? 1 : 0);
        if (c.forced) {
          EXPECT_TRUE(upstack->in[indexOf(c.forced)]);
          // Every stored reason here is &dagTrue, so the AND is the clause's.
          EXPECT_EQ(THELITS[indexOf(c.forced)].dagnode, search ? r : &dagTrue);
        }
        EXPECT_EQ(sizebclsstack, c.clause ? 1 : 0);
        if (c.clause) {
          ASSERT_NE(pbclstack, nullptr);
          EXPECT_EQ(pbclstack->lit1, indexOf(c.a));
          EXPECT_EQ(pbclstack->lit2, indexOf(c.b));
          EXPECT_EQ(pbclstack->dag, search ? r : &dagTrue);
        } else {
          EXPECT_EQ(pbclstack, nullptr);
        }
      });
    }
  }
}

// The search form combines the clause's reason (left) with the reason of
// the false literal or of the stored clause it resolves with.
TEST(Queues, SearchFormCombinesClauseReasonFirst) {
  expectInChild("false literal", [] {
    searchTheory("p cnf 3 1\n1 2 3 0\n");
    DAG *d = decisionNode(1, 1), *r = decisionNode(2, 1);
    assignLit(&THELITS[indexOf(1)], d); // 1 true, -1 false
    pushbclsstack(indexOf(-1), indexOf(2), r);
    DAG *got = THELITS[indexOf(2)].dagnode;
    ASSERT_EQ(got->type, 0);
    EXPECT_EQ(got->left.dag, r);
    EXPECT_EQ(got->right.dag, d);
  });
  expectInChild("stored clause", [] {
    searchTheory("p cnf 3 1\n1 2 3 0\n");
    DAG *d = decisionNode(1, 1), *r = decisionNode(2, 1);
    addBclause(&THELITS[indexOf(-1)], &THELITS[indexOf(2)], d);
    pushbclsstack(indexOf(1), indexOf(2), r);
    DAG *got = THELITS[indexOf(2)].dagnode;
    ASSERT_EQ(got->type, 0);
    EXPECT_EQ(got->left.dag, r);
    EXPECT_EQ(got->right.dag, d);
  });
}

// Clause 0 is (-1 4 5), subsumed by (4 v 5) and so inactive; clause 1 is
// (1 2 3). The new-clause records name (4 v 5), whose literals are active
// and have binary clauses, so each record checked starts two halves.
static const char *kSwitch = "p cnf 5 3\n1 2 3 0\n-1 4 5 0\n4 5 0\n";

TEST(Queues, PreprocessingChecksEveryClauseWhenMoreNewClausesWait) {
  struct Case {
    const char *name;
    int records;
    long clausesChecked, halvesChecked;
  };
  const Case cases[] = {{"more records than clauses", 3, 1, 0},
                        {"as many records as clauses", 2, 0, 4}};
  for (const Case &c : cases) {
    expectInChild(c.name, [&] {
      buildTheory(kSwitch);
      ASSERT_EQ(NCLAUSES, 2);
      ASSERT_FALSE(THECLAUSES[0].active);
      long n0 = nClausesChecked, h0 = litHitsChecked;
      for (int i = 0; i < c.records; i++)
        pushclschkstack(indexOf(4), indexOf(5));
      int pool = bclsPoolSize();
      propagateStacksNoUndo();
      EXPECT_EQ(nClausesChecked - n0, c.clausesChecked);
      EXPECT_EQ(litHitsChecked - h0, c.halvesChecked);
      EXPECT_EQ(bclsPoolSize(), pool); // the waiting clauses hold no record
      EXPECT_TRUE(queuesEmpty());
    });
  }
}

// The queue of new binary clauses is an array that doubles when full: every
// entry survives the growth in its place.
TEST(Queues, NewClauseQueueKeepsItsEntriesAcrossGrowth) {
  expectInChild("growth", [] {
    buildTheory(kSwitch);
    int n = 2 * (capclschkstack > 1024 ? capclschkstack : 1024) + 3;
    for (int k = 0; k < n; k++) pushclschkstack(k, n - k);
    ASSERT_EQ(sizeclschkstack, n);
    EXPECT_GE(capclschkstack, n);
    int wrong = 0;
    for (int k = 0; k < n; k++)
      wrong += pclschkstack[k].lit1 != k || pclschkstack[k].lit2 != n - k;
    EXPECT_EQ(wrong, 0);
    emptyStacks();
    EXPECT_TRUE(queuesEmpty());
  });
}

// The pool's block (20 records a literal: 2,000,000 here) enters the pool a
// batch at a time, so a run touches only the records it takes; they come
// out in the block's array order, as from a block linked whole, and a record
// given back is the next one taken.
TEST(Queues, RecordPoolTakesItsBlockABatchAtATime) {
  expectInChild("100,000 variables", [] {
    NLITS = 200000;
    pbclsalloc = nullptr;
    bcls *first = allocBcls();
    EXPECT_GT(bclsPoolSize(), 0);
    EXPECT_LT(bclsPoolSize(), 100000);
    int outOfOrder = 0;
    for (int k = 1; k < 100000; k++) outOfOrder += allocBcls() != first + k;
    EXPECT_EQ(outOfOrder, 0);
    freeBcls(first);
    EXPECT_EQ(allocBcls(), first);
    EXPECT_EQ(allocBcls(), first + 100000);
  });
}

// Work on all four queues, then a conflict: the loop takes no step, empties
// everything, returns the records to the pool and leaves the conflict; the
// next run after the conflict is gone starts clean.
static void fillAllQueues(bool search) {
  DAG *r = search ? decisionNode(1, 1) : &dagTrue;
  if (search) {
    pushupstack(indexOf(2), r);
    pushbclsstack(indexOf(3), indexOf(4), r);
  } else {
    pushupstackNoUndo(indexOf(2));
    pushbclsstackNoUndo(indexOf(3), indexOf(4));
  }
  pushclschkstack(indexOf(3), indexOf(4));
  usAdd(clsToChk, 0);
}

TEST(Queues, ConflictEmptiesAllFourQueues) {
  const char *cnf = "p cnf 5 2\n1 2 3 5 0\n-1 -2 4 0\n";
  expectInChild("preprocessing", [&] {
    buildTheory(cnf);
    fillAllQueues(false);
    int pool = bclsPoolSize() + 1;  // pbclstack's record comes back
    pushupstackNoUndo(indexOf(-2)); // complement queued: conflict
    ASSERT_TRUE(CONTRADICTION.flag);
    propagateStacksNoUndo();
    EXPECT_TRUE(queuesEmpty());
    EXPECT_EQ(bclsPoolSize(), pool);
    EXPECT_EQ(THELITS[indexOf(2)].value, 1); // nothing was propagated
    EXPECT_TRUE(THECLAUSES[0].active && THECLAUSES[1].active);
  });
  expectInChild("search", [&] {
    searchTheory(cnf);
    fillAllQueues(true);
    int pool = bclsPoolSize() + 1;
    DAG *x = decisionNode(5, 1), *y = decisionNode(-5, 1);
    setContradiction(x, y);
    propagateStacks();
    EXPECT_TRUE(queuesEmpty());
    EXPECT_EQ(bclsPoolSize(), pool);
    EXPECT_EQ(THELITS[indexOf(2)].value, 1);
    EXPECT_TRUE(CONTRADICTION.flag); // stays for conflict analysis
    EXPECT_EQ(CONTRADICTION.dag.left.dag, x);
    undoRestore();
    EXPECT_FALSE(CONTRADICTION.flag);
    enterSearchLevel(1);
    pushupstack(indexOf(2), decisionNode(2, 1));
    propagateStacks();
    EXPECT_FALSE(CONTRADICTION.flag);
    EXPECT_EQ(THELITS[indexOf(2)].value, 2);
    EXPECT_TRUE(queuesEmpty());
  });
}

// 2 is merged into 1 in the search form with reason e; a queued 2 is
// propagated as 1, which takes AND(2's reason, e) unless it has a reason.
TEST(Queues, MergedLiteralIsPropagatedAsItsRepresentative) {
  const char *cnf = "p cnf 4 2\n1 2 3 4 0\n-1 -2 3 4 0\n";
  auto merge = [](DAG *e) {
    makeeq(&THELITS[indexOf(2)], &THELITS[indexOf(1)], e);
    makeeq(&THELITS[indexOf(-2)], &THELITS[indexOf(-1)], e);
    ASSERT_EQ(findEqRoot(&THELITS[indexOf(2)]), &THELITS[indexOf(1)]);
  };
  expectInChild("representative without reason", [&] {
    searchTheory(cnf);
    DAG *e = decisionNode(3, 1), *r = decisionNode(2, 1);
    merge(e);
    pushupstack(indexOf(2), r);
    propagateStacks();
    ASSERT_FALSE(CONTRADICTION.flag);
    EXPECT_EQ(THELITS[indexOf(1)].value, 2);
    DAG *got = THELITS[indexOf(1)].dagnode;
    ASSERT_EQ(got->type, 0);
    EXPECT_EQ(got->left.dag, r);
    EXPECT_EQ(got->right.dag, e);
  });
  expectInChild("representative keeps its reason", [&] {
    searchTheory(cnf);
    DAG *e = decisionNode(3, 1), *r = decisionNode(2, 1);
    DAG *r0 = decisionNode(1, 1);
    merge(e);
    pushupstack(indexOf(1), r0);
    pushupstack(indexOf(2), r); // popped first
    propagateStacks();
    ASSERT_FALSE(CONTRADICTION.flag);
    EXPECT_EQ(THELITS[indexOf(1)].value, 2);
    EXPECT_EQ(THELITS[indexOf(1)].dagnode, r0);
  });
  expectInChild("preprocessing", [&] {
    buildTheory("p cnf 4 3\n1 -2 0\n-1 2 0\n1 3 4 0\n");
    Lit *r = findEqRoot(&THELITS[indexOf(2)]);
    ASSERT_NE(r, &THELITS[indexOf(2)]);
    pushupstackNoUndo(indexOf(2));
    propagateStacksNoUndo();
    EXPECT_EQ(r->value, 2);
    EXPECT_EQ(r->dagnode, &dagTrue);
    EXPECT_FALSE(THECLAUSES[0].active);
  });
}

// A literal queued at level 3 with an AND reason resting on level 1 alone is
// proved at level 2 too: a forced record for level 2 (open first branch).
// A decision reason, or DOLPB off, starts nothing.
TEST(Queues, DerivedLiteralStartsALiteralPruneBack) {
  struct Case {
    const char *name;
    bool andReason, lpb;
    long records;
  };
  const Case cases[] = {{"AND reason", true, true, 1},
                        {"decision reason", false, true, 0},
                        {"prune-backs off", true, false, 0}};
  for (const Case &c : cases) {
    expectInChild(c.name, [&] {
      buildTheory("p cnf 4 1\n1 2 3 4 0\n");
      initHeur();
      initDPL();
      initNoGoods();
      DOLPB = c.lpb;
      enterSearchLevel(3);
      DAG *d1 = decisionNode(1, 1), *d2 = decisionNode(2, 1);
      DAG *reason = c.andReason ? andDAG(d1, d2) : d1;
      pushupstack(indexOf(4), reason);
      EXPECT_EQ(upstack->count, 1);
      EXPECT_EQ(THELITS[indexOf(4)].dagnode, reason);
      EXPECT_EQ(forcedlitsAdded, c.records);
      if (c.records) {
        ASSERT_NE(dplForcesAtLevel[2], nullptr);
        EXPECT_EQ(dplForcesAtLevel[2]->lit, indexOf(4));
        EXPECT_EQ(dplForcesAtLevel[2]->lit2, -1);
      } else {
        EXPECT_EQ(dplForcesAtLevel[2], nullptr);
      }
    });
  }
}
