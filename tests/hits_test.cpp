// Hyper-resolution hits: the clause test over the candidates of the two
// shortest lists, the binary-clause test with its two halves, their counters,
// and the reasons of the search form. The binary clauses are entered into
// the store directly, so that no test of the preprocessing loop has looked
// at them before the case does. One child per case.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "driver/driver.h"
#include "inference/inference.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"
#include "theory/theory.h"

using Pairs = std::vector<std::pair<int, int>>;

static void storeAll(const Pairs &pairs) {
  for (auto [a, b] : pairs) addBclauseNoUndo(litOf(a), litOf(b));
}

// The clause under test is C = (1 2 3); the second clause only brings in the
// variables 4 and 5.
static const char *kClauseCnf = "p cnf 5 2\n1 2 3 0\n-1 -2 -3 -4 -5 0\n";

struct ClauseCase {
  const char *name;
  Pairs store;
  const char *forced, *queued;
  int hits; // nClausesHits
};
// clang-format off
static const ClauseCase kClause[] = {
  {"every literal implies 4: 4 is forced",
   {{-1, 4}, {-2, 4}, {-3, 4}}, "4", "", 1},
  {"all but 3 imply 4: (4 3) is queued", {{-1, 4}, {-2, 4}}, "", "(4 3)", 1},
  {"two targets count one clause hit",
   {{-1, 4}, {-2, 4}, {-3, 4}, {-1, 5}, {-2, 5}, {-3, 5}}, "5 4", "", 1},
  {"a candidate on both lists is tried once",
   {{-1, 4}, {-2, 4}, {-3, 5}}, "", "(4 3)", 1},
  {"a literal of C implied by the others is forced", {{-2, 1}, {-3, 1}}, "1",
   "", 1},
  {"a literal of C implied by all but one gives a binary clause", {{-2, 1}},
   "", "(1 3)", 1},
  {"(2 1) stored: candidate 1 is given up at 2", {{-2, 1}, {-3, 1}, {2, 1}},
   "", "", 0},
  {"every candidate misses twice", {}, "", "", 0},
};
// clang-format on

static void clauseTestIn(Form f, Clause *C) {
  if (f == kPreprocessing)
    findallhitsNoUndo(C);
  else
    findallhits(C);
}

TEST(Hits, ClauseTestFindsForcedLiteralsAndBinaryClauses) {
  for (const ClauseCase &c : kClause)
    for (Form f : kForms)
      expectInChild(std::string(c.name) + " / " + formName(f), [&] {
        buildTheory(kClauseCnf);
        storeAll(c.store);
        Clause *C = clauseFrom({1, 2, 3});
        ASSERT_NE(C, nullptr);
        if (f == kSearch) {
          DOLPB = 0; // a forced literal is only queued
          enterSearchLevel(1);
        }
        clauseTestIn(f, C);
        EXPECT_EQ(upstackText(), c.forced);
        EXPECT_EQ(bclsText(pbclstack), c.queued);
        EXPECT_EQ(nClausesChecked, 1);
        EXPECT_EQ(nClausesHits, c.hits);
        EXPECT_EQ(litbuf->count, 0);
      });
}

TEST(Hits, ClauseTestSkipsInactiveClauses) {
  for (Form f : kForms)
    expectInChild(formName(f), [&] {
      buildTheory(kClauseCnf);
      storeAll({{-1, 4}, {-2, 4}, {-3, 4}});
      Clause *C = clauseFrom({1, 2, 3});
      detachClause(C);
      if (f == kSearch) enterSearchLevel(1);
      clauseTestIn(f, C);
      EXPECT_EQ(nClausesChecked, 0);
      EXPECT_EQ(upstackText(), "");
    });
}

// R starts from C's reason and takes the reason of each implication used,
// in C's order, as the left operand; the missing literal adds nothing.
TEST(Hits, SearchFormReasonsCoverTheClauseAndEveryImplication) {
  expectInChild("forced", [] {
    buildTheory(kClauseCnf);
    DOLPB = 0;
    enterSearchLevel(1);
    DAG *f1 = decisionNode(-1, 1), *f2 = decisionNode(-2, 1);
    DAG *f3 = decisionNode(-3, 1), *c0 = decisionNode(5, 1);
    addBclause(litOf(-1), litOf(4), f1);
    addBclause(litOf(-2), litOf(4), f2);
    addBclause(litOf(-3), litOf(4), f3);
    Clause *C = clauseFrom({1, 2, 3});
    C->dag = c0; // as if C had lost a literal with this reason
    findallhits(C);
    ASSERT_EQ(upstackText(), "4");
    DAG *r = litOf(4)->dagnode;
    ASSERT_TRUE(r && r->type == 0 && r->left.dag == f3);
    ASSERT_TRUE(r->right.dag->type == 0 && r->right.dag->left.dag == f2);
    EXPECT_TRUE(isAnd(r->right.dag->right.dag, f1, c0));
  });
  expectInChild("queued", [] {
    buildTheory(kClauseCnf);
    enterSearchLevel(1);
    DAG *f1 = decisionNode(-1, 1), *f2 = decisionNode(-2, 1);
    addBclause(litOf(-1), litOf(4), f1);
    addBclause(litOf(-2), litOf(4), f2);
    findallhits(clauseFrom({1, 2, 3}));
    ASSERT_EQ(bclsText(pbclstack), "(4 3)");
    EXPECT_TRUE(isAnd(pbclstack->dag, f2, f1));
  });
}

// The binary-clause test for a new (1 2): clause (-1 3 4) can give target 2,
// clause (-2 5 6) target 1.
static const char *kPairCnf = "p cnf 7 3\n-1 3 4 0\n-2 5 6 0\n7 5 6 0\n";

struct PairCase {
  const char *name;
  Pairs store;
  const char *forced, *queued;
  long halves, halvesHit, clauses, clauseHits;
};
// clang-format off
static const PairCase kPair[] = {
  {"target 2 forced: the half for target 1 is skipped",
   {{1, 2}, {-3, 2}, {-4, 2}, {-5, 1}, {-6, 1}}, "2", "", 1, 1, 1, 1},
  {"(2 4) queued, then target 1 forced",
   {{1, 2}, {-3, 2}, {-5, 1}, {-6, 1}}, "1", "(2 4)", 2, 2, 2, 2},
  {"no hit in either half", {{1, 2}}, "", "", 2, 0, 2, 0},
  {"1 has no binary clause: nothing is tried", {{-3, 2}, {-4, 2}}, "", "",
   0, 0, 0, 0},
};
// clang-format on

static void pairTestIn(Form f, Lit *A, Lit *B) {
  if (f == kPreprocessing)
    checkClauseHitsNoUndo(A, B);
  else
    checkClauseHits(A, B);
}

TEST(Hits, BinaryClauseTestLooksOnlyAtClausesOfTheComplements) {
  for (const PairCase &c : kPair)
    for (Form f : kForms)
      expectInChild(std::string(c.name) + " / " + formName(f), [&] {
        buildTheory(kPairCnf);
        storeAll(c.store);
        if (f == kSearch) {
          DOLPB = 0;
          enterSearchLevel(1);
        }
        pairTestIn(f, litOf(1), litOf(2));
        EXPECT_EQ(upstackText(), c.forced);
        EXPECT_EQ(bclsText(pbclstack), c.queued);
        EXPECT_EQ(litHitsChecked, c.halves);
        EXPECT_EQ(litHitsFound, c.halvesHit);
        EXPECT_EQ(clauseHitsChecked, c.clauses);
        EXPECT_EQ(clauseHitsFound, c.clauseHits);
      });
}

// Target 2 of a new (1 2) against the one clause that holds -1, with -1 at
// each place of the clause, in both stores and both forms: the outcome and
// the literal that missed do not depend on where -1 stands. (2 5 6) only
// brings in 2; no clause holds -2.
TEST(Hits, BinaryClauseTestReadsTheClauseWhereverItsLiteralStands) {
  struct Case {
    const char *name;
    Pairs store;
    const char *forced, *queued;
  };
  const Case cases[] = {
      {"3 and 4 imply 2: forced", {{1, 2}, {-3, 2}, {-4, 2}}, "2", ""},
      {"4 misses", {{1, 2}, {-3, 2}}, "", "(2 4)"},
      {"3 misses", {{1, 2}, {-4, 2}}, "", "(2 3)"},
      {"(2 4) stored: no hit", {{1, 2}, {-3, 2}, {2, 4}}, "", ""},
      {"(2 3) stored: no hit", {{1, 2}, {-4, 2}, {2, 3}}, "", ""},
      {"two misses", {{1, 2}}, "", ""},
  };
  const char *clauses[] = {"-1 3 4", "3 -1 4", "3 4 -1"};
  for (const Case &c : cases)
    for (const char *clause : clauses)
      for (int matrix : {1, 0})
        for (Form f : kForms) {
          std::string cnf =
              "p cnf 6 2\n" + std::string(clause) + " 0\n2 5 6 0\n";
          std::string name = std::string(c.name) + " / " + clause +
                             (matrix ? " / matrix / " : " / sets / ") +
                             formName(f);
          expectInChild(name, [&] {
            if (!matrix) BITMATRIXMAXLITS = 0;
            buildTheory(cnf.c_str());
            ASSERT_EQ(bitMatrix != nullptr, matrix == 1);
            storeAll(c.store);
            if (f == kSearch) {
              DOLPB = 0;
              enterSearchLevel(1);
            }
            pairTestIn(f, litOf(1), litOf(2));
            EXPECT_EQ(upstackText(), c.forced);
            EXPECT_EQ(bclsText(pbclstack), c.queued);
            EXPECT_EQ(clauseHitsChecked, 1);
          });
        }
}

TEST(Hits, BinaryClauseTestNeedsTwoActiveLiterals) {
  Pairs store = {{1, 2}, {-3, 2}, {-4, 2}};
  for (int inactive : {1, 2})
    for (Form f : kForms)
      expectInChild(std::to_string(inactive) + " true / " + formName(f), [&] {
        buildTheory(kPairCnf);
        storeAll(store);
        litOf(inactive)->value = 2;
        litOf(-inactive)->value = 0;
        if (f == kSearch) enterSearchLevel(1);
        pairTestIn(f, litOf(1), litOf(2));
        EXPECT_EQ(litHitsChecked, 0);
        EXPECT_EQ(upstackText(), "");
      });
}

TEST(Hits, QueuedRecordIsTestedByItsRepresentatives) {
  expectInChild("search", [] {
    buildTheory(kPairCnf);
    storeAll({{1, 2}, {-3, 2}, {-4, 2}});
    // 7 stands for 1 (its class is 1's), as after a merge
    litOf(7)->eq = litOf(1);
    litOf(-7)->eq = litOf(-1);
    DOLPB = 0;
    enterSearchLevel(1);
    checkClauseHits(ChkPair{indexOf(7), indexOf(2)});
    EXPECT_EQ(upstackText(), "2");
  });
}

TEST(Hits, SearchFormReasonOfABinaryHitTakesTheNewClause) {
  expectInChild("forced target", [] {
    buildTheory(kPairCnf);
    DOLPB = 0;
    enterSearchLevel(1);
    DAG *e = decisionNode(1, 1), *f3 = decisionNode(-3, 1);
    DAG *f4 = decisionNode(-4, 1);
    addBclause(litOf(1), litOf(2), e);
    addBclause(litOf(-3), litOf(2), f3);
    addBclause(litOf(-4), litOf(2), f4);
    checkClauseHits(litOf(1), litOf(2));
    ASSERT_EQ(upstackText(), "2");
    DAG *r = litOf(2)->dagnode;
    ASSERT_TRUE(r && r->type == 0 && r->left.dag == f4);
    EXPECT_TRUE(isAnd(r->right.dag, f3, e));
  });
}
