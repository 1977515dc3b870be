// Unit propagation in both forms: the value test, the assignments through
// binary clauses with their reasons, the early stop on a queued complement,
// the three separate walks, and clauses shortened to three or two literals.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"

TEST(UnitProp, ValueOfTheLiteralIsTestedFirst) {
  const char *cnf = "p cnf 3 2\n1 0\n-1 2 3 0\n"; // 1 true, -1 false
  expectInChild("true: nothing", [&] {
    searchTheory(cnf);
    int depth = undoDepth();
    UnitProp(indexOf(1));
    UnitPropNoUndo(indexOf(1));
    EXPECT_FALSE(CONTRADICTION.flag);
    EXPECT_EQ(undoDepth(), depth);
  });
  expectInChild("false: conflict of both reasons", [&] {
    searchTheory(cnf);
    DAG *r = decisionNode(-1, 1);
    litOf(-1)->dagnode = r;
    UnitProp(indexOf(-1));
    ASSERT_TRUE(CONTRADICTION.flag);
    EXPECT_EQ(CONTRADICTION.dag.left.dag, r);
    EXPECT_EQ(CONTRADICTION.dag.right.dag, litOf(1)->dagnode);
  });
  expectInChild("false: conflict (preprocessing)", [&] {
    buildTheory(cnf);
    UnitPropNoUndo(indexOf(-1));
    ASSERT_TRUE(CONTRADICTION.flag);
    EXPECT_EQ(CONTRADICTION.dag.left.dag, &dagTrue);
    EXPECT_EQ(CONTRADICTION.dag.right.dag, &dagTrue);
  });
}

// (-1 v 2) from the input; the search adds (-1 v 3) with reason d. 4 has no
// binary clause.
static const char *kImply = "p cnf 4 2\n-1 2 0\n1 2 3 4 0\n";

TEST(UnitProp, AssignsEveryImpliedLiteralWithItsReason) {
  expectInChild("search", [] {
    searchTheory(kImply);
    LEVEL = 2;
    DAG *d = decisionNode(3, 1), *r = decisionNode(1, 2);
    addBclause(litOf(-1), litOf(3), d);
    litOf(1)->dagnode = r;
    UnitProp(indexOf(1));
    ASSERT_FALSE(CONTRADICTION.flag);
    for (int x : {1, 2, 3}) {
      SCOPED_TRACE(x);
      EXPECT_EQ(litOf(x)->value, 2);
      EXPECT_EQ(litOf(-x)->value, 0);
      EXPECT_EQ(litOf(x)->level, 2);
      EXPECT_EQ(litOf(-x)->level, 2);
    }
    EXPECT_EQ(litOf(1)->dagnode, r);
    EXPECT_EQ(litOf(2)->dagnode, r); // the input clause's reason is &dagTrue
    DAG *got = litOf(3)->dagnode;
    ASSERT_EQ(got->type, 0);
    EXPECT_EQ(got->left.dag, r);
    EXPECT_EQ(got->right.dag, d);
    EXPECT_EQ(litOf(4)->value, 1);

    litOf(4)->dagnode = r; // nothing but the tautology: only 4 itself
    UnitProp(indexOf(4));
    EXPECT_EQ(litOf(4)->value, 2);
    EXPECT_EQ(litOf(-4)->value, 0);
  });
  expectInChild("preprocessing", [] {
    buildTheory(kImply);
    UnitPropNoUndo(indexOf(1));
    ASSERT_FALSE(CONTRADICTION.flag);
    for (int x : {1, 2}) {
      SCOPED_TRACE(x);
      EXPECT_EQ(litOf(x)->value, 2);
      EXPECT_EQ(litOf(-x)->value, 0);
      EXPECT_EQ(litOf(x)->level, 0);
      EXPECT_EQ(litOf(x)->dagnode, &dagTrue);
    }
    EXPECT_EQ(litOf(3)->value, 1);
    EXPECT_EQ(litOf(4)->value, 1);
  });
}

// 1 implies 2, and -2 waits on upstack: the conflict is recorded before any
// clause is touched, both clauses keep their length and stay active.
static const char *kQueued = "p cnf 4 3\n-1 2 0\n1 3 4 0\n-2 3 4 0\n";

TEST(UnitProp, QueuedComplementOfAnImpliedLiteralStopsBeforeClausesChange) {
  for (int search = 0; search < 2; search++) {
    expectInChild(search ? "search" : "preprocessing", [&] {
      DAG *r = &dagTrue, *r2 = &dagTrue;
      if (search) {
        searchTheory(kQueued);
        r = decisionNode(1, 1);
        r2 = decisionNode(-2, 1);
        pushupstack(indexOf(-2), r2);
        litOf(1)->dagnode = r;
        UnitProp(indexOf(1));
      } else {
        buildTheory(kQueued);
        pushupstackNoUndo(indexOf(-2));
        litOf(1)->dagnode = r;
        UnitPropNoUndo(indexOf(1));
      }
      ASSERT_TRUE(CONTRADICTION.flag);
      EXPECT_EQ(CONTRADICTION.dag.left.dag, r);
      EXPECT_EQ(CONTRADICTION.dag.right.dag, r2);
      EXPECT_EQ(litOf(2)->value, 1);
      for (int c = 0; c < NCLAUSES; c++) {
        EXPECT_TRUE(THECLAUSES[c].active) << c;
        EXPECT_EQ(THECLAUSES[c].len, 3) << c;
      }
      EXPECT_EQ(clsToChk->count, 0);
    });
  }
}

// 1 implies 2 and 3. Each clause holds one literal made true and one made
// false: whatever order the binary list has, a single walk would shorten
// one of them before removing it.
static const char *kWalks =
    "p cnf 5 4\n-1 2 0\n-1 3 0\n2 -3 4 5 0\n3 -2 4 5 0\n";

TEST(UnitProp, ClauseWithATrueAndAFalseLiteralIsRemovedNotShortened) {
  for (int search = 0; search < 2; search++) {
    expectInChild(search ? "search" : "preprocessing", [&] {
      if (search) {
        searchTheory(kWalks);
        litOf(1)->dagnode = decisionNode(1, 1);
        UnitProp(indexOf(1));
      } else {
        buildTheory(kWalks);
        litOf(1)->dagnode = &dagTrue;
        UnitPropNoUndo(indexOf(1));
      }
      ASSERT_FALSE(CONTRADICTION.flag);
      ASSERT_EQ(NCLAUSES, 2);
      for (int c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(THECLAUSES[c].active);
        EXPECT_EQ(THECLAUSES[c].len, 4);
        EXPECT_EQ(litsOf(&THECLAUSES[c]).size(), 4u);
        EXPECT_EQ(THECLAUSES[c].dag, &dagTrue);
      }
      for (int x : {4, 5}) {
        EXPECT_EQ(litOf(x)->numncls, 0) << x;
        EXPECT_EQ(litOf(x)->num3cls, 0) << x;
      }
      EXPECT_EQ(clsToChk->count, 0);
      EXPECT_EQ(pbclstack, nullptr);
    });
  }
}

// Clause (1 2 3): -1 makes it the queued binary clause (2 v 3), no longer
// active. The search form's records: type 1 and 8 for -1, then 5 for the
// removed literal, the type 9 pair, and 3 for the detached clause.
TEST(UnitProp, ThreeLiteralClauseBecomesAQueuedBinaryClause) {
  const char *cnf = "p cnf 3 1\n1 2 3 0\n";
  expectInChild("preprocessing", [&] {
    buildTheory(cnf);
    UnitPropNoUndo(indexOf(-1));
    Clause *C = &THECLAUSES[0];
    EXPECT_FALSE(C->active);
    EXPECT_EQ(C->len, 2);
    EXPECT_EQ(litsOf(C), (std::vector<int>{2, 3}));
    ASSERT_NE(pbclstack, nullptr);
    EXPECT_EQ(sizebclsstack, 1);
    EXPECT_EQ(pbclstack->lit1, indexOf(2));
    EXPECT_EQ(pbclstack->lit2, indexOf(3));
    for (int x : {2, 3}) {
      EXPECT_EQ(litOf(x)->numncls, 0) << x;
      EXPECT_EQ(litOf(x)->num3cls, 0) << x;
    }
    EXPECT_EQ(litOf(1)->numncls, 1); // a false literal keeps its entry
    EXPECT_EQ(clsToChk->count, 0);
  });
  expectInChild("search", [&] {
    searchTheory(cnf);
    Clause *C = &THECLAUSES[0];
    ClsLit *x1 = C->lits.next; // literal 1's entry
    DAG *r = decisionNode(-1, 1);
    litOf(-1)->dagnode = r;
    UnitProp(indexOf(-1));
    EXPECT_FALSE(C->active);
    EXPECT_EQ(C->dag, r);
    ASSERT_NE(pbclstack, nullptr);
    EXPECT_EQ(pbclstack->dag, r);
    struct Rec {
      int type;
      void *ptr;
    };
    const Rec want[] = {{3, C},  {9, C},         {9, &dagTrue},
                        {5, x1}, {8, litOf(-1)}, {1, litOf(-1)}};
    uint64_t k = 0;
    for (const Rec &w : want) {
      const UndoRec *u = undoRecord(k++);
      ASSERT_NE(u, nullptr);
      EXPECT_EQ(u->type, w.type);
      EXPECT_EQ(u->ptr, w.ptr);
    }
    ASSERT_NE(undoRecord(k), nullptr);
    EXPECT_EQ(undoRecord(k)->type, 0); // the level marker comes next

    undoRestore(); // the clause is whole again, 1 back at the front
    EXPECT_TRUE(C->active);
    EXPECT_EQ(C->len, 3);
    EXPECT_EQ(C->dag, &dagTrue);
    EXPECT_EQ(litsOf(C), (std::vector<int>{1, 2, 3}));
    for (int x : {1, 2, 3}) {
      EXPECT_EQ(litOf(x)->numncls, 1) << x;
      EXPECT_EQ(litOf(x)->num3cls, 1) << x;
    }
    EXPECT_EQ(litOf(-1)->value, 1);
    EXPECT_EQ(litOf(-1)->dagnode, nullptr);
  });
}

// Clause (1 2 3 4): -1 makes it a 3-clause, still active, whose literals
// now count it in num3cls; it waits for the hits test (in the search form
// only with DOHYP).
TEST(UnitProp, FourLiteralClauseBecomesAThreeClause) {
  const char *cnf = "p cnf 4 1\n1 2 3 4 0\n";
  for (int form = 0; form < 3; form++) {
    const char *names[] = {"preprocessing", "search", "search without hits"};
    expectInChild(names[form], [&] {
      if (form == 0) {
        buildTheory(cnf);
        DOHYP = 0; // preprocessing looks for hits whatever DOHYP says
        UnitPropNoUndo(indexOf(-1));
      } else {
        searchTheory(cnf);
        DOHYP = form == 1;
        litOf(-1)->dagnode = decisionNode(-1, 1);
        UnitProp(indexOf(-1));
      }
      Clause *C = &THECLAUSES[0];
      EXPECT_TRUE(C->active);
      EXPECT_EQ(C->len, 3);
      EXPECT_EQ(litsOf(C), (std::vector<int>{2, 3, 4}));
      for (int x : {2, 3, 4}) {
        EXPECT_EQ(litOf(x)->numncls, 1) << x;
        EXPECT_EQ(litOf(x)->num3cls, 1) << x;
      }
      EXPECT_EQ(litOf(1)->num3cls, 0);
      EXPECT_EQ(clsToChk->count, form == 2 ? 0 : 1);
      EXPECT_EQ(pbclstack, nullptr);
    });
  }
}
