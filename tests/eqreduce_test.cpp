// Equality reduction: the rewrites of the merged literal's clauses with their
// counters, the binary clauses taken off the partners' lists, the
// preconditions, the reasons of the search form with their undo, and the
// reason of a literal two links away from its representative. One child per
// case.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "inference/inference.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"
#include "theory/theory.h"

static void mergeIn(Form f, int x, int r, DAG *d) {
  if (f == kPreprocessing)
    makeeqNoUndo(litOf(x), litOf(r));
  else
    makeeq(litOf(x), litOf(r), d);
}

// Each row merges 1 into 2 in a theory with one clause of 1 (`orig`) and
// gives that clause afterwards, the queued binary clause, and the changes of
// numncls/num3cls of 2 (r) and 1 (x).
struct RewriteCase {
  const char *name, *cnf;
  std::vector<int> orig;
  const char *after, *queued;
  int rN, r3, xN, x3;
};
// clang-format off
static const RewriteCase kRewrites[] = {
  {"(x r y) becomes the binary (r y)", "p cnf 3 1\n1 2 3 0\n", {1, 2, 3},
   "inactive", "(2 3)", -1, -1, 0, 0},
  {"(x -r y w) is satisfied", "p cnf 4 1\n1 -2 3 4 0\n", {1, -2, 3, 4},
   "inactive", "", 0, 0, -1, 0},
  {"(x y w) becomes (r y w)", "p cnf 5 2\n1 3 4 0\n2 3 4 5 0\n", {1, 3, 4},
   "2 3 4", "", +1, +1, -1, -1},
  {"(x y w v) becomes (r y w v)", "p cnf 5 2\n1 3 4 5 0\n-2 3 4 5 0\n",
   {1, 3, 4, 5}, "2 3 4 5", "", +1, 0, -1, 0},
  {"(x r y w) loses x and stays n-ary", "p cnf 4 1\n1 2 3 4 0\n", {1, 2, 3, 4},
   "2 3 4", "", 0, +1, 0, 0},
};
// clang-format on

TEST(EqReduce, RewritesEveryClauseOfTheMergedLiteral) {
  for (const RewriteCase &c : kRewrites)
    for (Form f : kForms)
      expectInChild(std::string(c.name) + " / " + formName(f), [&] {
        buildTheory(c.cnf);
        ASSERT_FALSE(CONTRADICTION.flag);
        Clause *C = clauseFrom(c.orig);
        ASSERT_NE(C, nullptr);
        Lit *x = litOf(1), *r = litOf(2);
        int rN = r->numncls, r3 = r->num3cls, xN = x->numncls, x3 = x->num3cls;
        std::string before = theorySnapshot(false);
        DAG *d = decisionNode(1, 1);
        if (f == kSearch) enterSearchLevel(1);
        mergeIn(f, 1, 2, d);
        EXPECT_FALSE(CONTRADICTION.flag);
        EXPECT_EQ(x->eq, r);
        EXPECT_EQ(clauseText(C), c.after);
        EXPECT_EQ(bclsText(pbclstack), c.queued);
        EXPECT_EQ(clsToChk->count, 0); // a shortened clause is not checked
        EXPECT_EQ(r->numncls - rN, c.rN);
        EXPECT_EQ(r->num3cls - r3, c.r3);
        EXPECT_EQ(x->numncls - xN, c.xN);
        EXPECT_EQ(x->num3cls - x3, c.x3);
        if (f == kPreprocessing) {
          EXPECT_EQ(x->eqdagnode, &dagTrue);
          EXPECT_EQ(C->dag, &dagTrue);
          return;
        }
        // the search form: the link and every rewritten clause carry d, and
        // undoing the level gives the theory back
        EXPECT_EQ(x->eqdagnode, d);
        // a satisfied clause keeps its reason: it only leaves the theory
        bool rewritten = C->active || pbclstack;
        EXPECT_EQ(C->dag, rewritten ? d : &dagTrue);
        if (pbclstack) {
          EXPECT_EQ(pbclstack->dag, d);
        }
        dropQueues();
        undoRestore();
        EXPECT_EQ(theorySnapshot(false), before);
        EXPECT_EQ(x->eqdagnode, &dagTrue);
        EXPECT_EQ(C->dag, &dagTrue);
      });
}

TEST(EqReduce, TakesBinaryClausesOffUnassignedPartnersOnly) {
  for (Form f : kForms)
    expectInChild(formName(f), [&] {
      buildTheory("p cnf 4 1\n1 2 3 4 0\n");
      addBclauseNoUndo(litOf(1), litOf(3));
      addBclauseNoUndo(litOf(1), litOf(4));
      // 4 true, not yet propagated: its half naming 1 has to stay
      litOf(4)->value = 2;
      litOf(-4)->value = 0;
      if (f == kSearch) enterSearchLevel(1);
      mergeIn(f, 1, 2, decisionNode(1, 1));
      EXPECT_EQ(litOf(3)->numBcls, 1);
      EXPECT_EQ(litOf(3)->bclauses.next, &litOf(3)->bclausesEnd);
      EXPECT_EQ(litOf(4)->numBcls, 2);
      EXPECT_EQ(litOf(4)->bclauses.next->lit, litOf(1));
      // x keeps its own list; the bits stay
      EXPECT_EQ(litOf(1)->numBcls, 3);
      EXPECT_TRUE(haveBclause(indexOf(1), indexOf(3)));
      if (f == kSearch) {
        undoRestore();
        EXPECT_EQ(litOf(3)->numBcls, 2);
        EXPECT_EQ(litOf(3)->bclauses.next->lit, litOf(1));
      }
    });
}

TEST(EqReduce, LeavesAssignedOrQueuedLiteralsAlone) {
  // -1 is a unit clause: x = 1 is false
  const char *cnf = "p cnf 3 2\n-1 0\n1 2 3 0\n";
  for (Form f : kForms)
    expectInChild(std::string("assigned / ") + formName(f), [&] {
      buildTheory(cnf);
      ASSERT_EQ(litOf(1)->value, 0);
      std::string before = theorySnapshot(true);
      if (f == kSearch) enterSearchLevel(1);
      mergeIn(f, 1, 2, decisionNode(1, 1));
      EXPECT_EQ(theorySnapshot(true), before);
    });
  for (int queued : {1, -1})
    expectInChild("search, " + std::to_string(queued) + " queued", [&] {
      buildTheory("p cnf 3 1\n1 2 3 0\n");
      DOLPB = 0;
      enterSearchLevel(1);
      pushupstack(indexOf(queued), decisionNode(queued, 1));
      std::string before = theorySnapshot(true);
      mergeIn(kSearch, 1, 2, decisionNode(1, 1));
      EXPECT_EQ(theorySnapshot(true), before);
    });
}

// 1 is merged into 2 with reason d1, then, one level deeper, 2 into 3 with
// reason d2: the reason of 1 combines both links, the farther one as the
// left operand; undoing the deeper level makes 2 a representative again.
TEST(EqReduce, ReasonOfALiteralFollowsEveryLink) {
  expectInChild("search", [] {
    buildTheory("p cnf 3 1\n1 2 3 0\n");
    enterSearchLevel(1);
    DAG *d1 = decisionNode(1, 1), *d2 = decisionNode(2, 2);
    makeeq(litOf(1), litOf(2), d1);
    enterSearchLevel(2);
    makeeq(litOf(2), litOf(3), d2);
    EXPECT_EQ(findEqRoot(litOf(1)), litOf(3));
    EXPECT_TRUE(isAnd(computeLitEqdagnode(indexOf(1)), d2, d1));
    EXPECT_EQ(computeLitEqdagnode(indexOf(2)), d2);
    EXPECT_EQ(computeLitEqdagnode(indexOf(3)), &dagTrue);
    dropQueues();
    undoRestore();
    EXPECT_EQ(litOf(2)->eq, litOf(2));
    EXPECT_EQ(litOf(2)->eqdagnode, &dagTrue);
    EXPECT_EQ(computeLitEqdagnode(indexOf(1)), d1);
    EXPECT_EQ(computeLitEqdagnode(indexOf(2)), &dagTrue);
  });
  expectInChild("preprocessing links need no reason", [] {
    buildTheory("p cnf 3 1\n1 2 3 0\n");
    makeeqNoUndo(litOf(1), litOf(2));
    makeeqNoUndo(litOf(2), litOf(3));
    EXPECT_EQ(findEqRoot(litOf(1)), litOf(3));
    EXPECT_EQ(computeLitEqdagnode(indexOf(1)), &dagTrue);
  });
}
