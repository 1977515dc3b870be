// Heuristic 4's lookahead: what one side queues for the 3-clauses its
// assumption reduces, the temporary marks (visible to the store's bit and
// hash reads only, gone after unmarking), and the full pass, which keeps
// what it learns and goes on after a conflict.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"

// Variables: P = 1 (the variable looked at), Q = 2, X = 3, Y = 4, Q' = 5.
// The 5-clause only keeps every variable in the problem; it is never reduced.
static const char *kBase = "p cnf 5 2\n-2 3 4 0\n1 2 3 4 5 0\n";

struct SideCase {
  const char *name, *cnf;
  std::vector<std::pair<int, int>> stored; // entered in this order
  int falseLit;                            // made false first; 0: none
  const char *queued;                      // queueText() after side 1
  int marks;
};

// clang-format off
static const SideCase kSides[] = {
  {"reduced (X v Y) with (-X v Y) gives (P v Y)", kBase,
   {{1, 2}, {-3, 4}}, 0, "bcls(1 4) AND((1 2),(-3 4));", 1},
  {"reduced (X v Y) with (X v -Y) gives (P v X)", kBase,
   {{1, 2}, {3, -4}}, 0, "bcls(1 3) AND((1 2),(3 -4));", 1},
  {"(N v Y) stored too: Y holds either way", kBase,
   {{1, 2}, {-3, 4}, {-1, 4}}, 0,
   "lit 4 AND(AND((1 2),(-3 4)),(-1 4));", 1},
  {"(P v -Y) stored too: the assumption fails", kBase,
   {{1, 2}, {-3, 4}, {1, -4}}, 0,
   "lit 1 AND(AND((1 2),(-3 4)),(1 -4));", 2},
  {"Y already false: the assumption fails", kBase,
   {{1, 2}, {-3, 4}}, 4, "lit 1 AND(AND((1 2),(-3 4)),dec(-4));", 1},
  {"(-X v -Y) stored: nothing more, even with (-X v Y)", kBase,
   {{1, 2}, {-3, -4}, {-3, 4}}, 0, "", 1},
  {"(P v Y) stored: Y is true under the assumption", kBase,
   {{1, 2}, {-3, 4}, {1, 4}}, 0, "", 0},
  {"(P v X) stored: X is true under the assumption", kBase,
   {{1, 2}, {-3, 4}, {1, 3}}, 0, "", 0},
  {"(X v Y) stored: the reduced clause is known", kBase,
   {{1, 2}, {-3, 4}, {3, 4}}, 0, "", 0},
  {"P in the clause: reduced through the tautology entry",
   "p cnf 5 2\n1 3 4 0\n1 2 3 4 5 0\n",
   {{-3, 4}}, 0, "bcls(1 4) (-3 4);", 1},
  {"the same pair from two clauses is processed once",
   "p cnf 5 3\n-2 3 4 0\n-5 3 4 0\n1 2 3 4 5 0\n",
   {{1, 2}, {1, 5}, {-3, 4}}, 0, "bcls(1 4) AND((1 5),(-3 4));", 1},
  {"two reduced clauses resolve, (-2 3 4) met second",
   "p cnf 5 3\n-2 3 4 0\n-5 -3 4 0\n1 2 3 4 5 0\n",
   {{1, 2}, {1, 5}}, 0, "bcls(1 4) AND((1 2),(1 5));", 2},
  {"two reduced clauses resolve, (-5 -3 4) met second",
   "p cnf 5 3\n-2 3 4 0\n-5 -3 4 0\n1 2 3 4 5 0\n",
   {{1, 5}, {1, 2}}, 0, "bcls(1 4) AND((1 5),(1 2));", 2}};
// clang-format on

// Side 1 of variable 1 (P false) on a store entered by hand, so that no
// preprocessing has drawn the same conclusions first. Prune-backs are off:
// only what the side queues is looked at.
TEST(Lookahead, SideQueuesWhatReducedClausesImply) {
  for (const SideCase &c : kSides) {
    SCOPED_TRACE(c.name);
    std::string got = textFromChild([&] {
      openLevelOne(c.cnf);
      DOLPB = 0;
      for (auto [a, b] : c.stored) storeBin(a, b);
      if (c.falseLit)
        assignLit(litOf(-c.falseLit), decisionNode(-c.falseLit, LEVEL));
      std::vector<std::pair<bool, DAG *>> before = storeSnapshot();
      lookaheadSide(litOf(1));
      int marks = lookMarkCount();
      std::string s = queueText() + "|marks " + std::to_string(marks) +
                      "|sclauses " + std::to_string(satisfiedCount());
      unmarkBclauses();
      s += "|restored " +
           std::to_string(storeSnapshot() == before && lookMarkCount() == 0);
      return s;
    });
    EXPECT_EQ(got, std::string(c.queued) + "|marks " + std::to_string(c.marks) +
                       "|sclauses 0|restored 1");
  }
}

// A side that queues makes each reason once: the reasons made before it
// knew it would queue are taken back and made again by the marking run, so
// the side takes two nodes (the reduced pair's, the queued clause's), as a
// side that marked from the start does. The 3-clause carries a reason of its
// own, as a shortened clause does, so that its pair's reason is a new node.
TEST(Lookahead, SideThatQueuesMakesEachReasonOnce) {
  openLevelOne(kBase);
  DOLPB = 0;
  storeBin(1, 2);
  storeBin(-3, 4);
  Clause *C = nullptr;
  for (int c = 0; c < NCLAUSES; c++)
    if (THECLAUSES[c].len == 3) C = &THECLAUSES[c];
  ASSERT_NE(C, nullptr);
  C->dag = decisionNode(5, LEVEL);
  DAG *top = topDAGStack;
  lookaheadSide(litOf(1));
  int used = 0;
  for (DAG *d = top; d != topDAGStack && used < 10; d = d->next) used++;
  EXPECT_EQ(queueText(), "bcls(1 4) AND(AND((1 2),dec(5)),(-3 4));");
  EXPECT_EQ(used, 2);
  EXPECT_EQ(lookMarkCount(), 1);
  unmarkBclauses();
  EXPECT_EQ(lookMarkCount(), 0);
}

// A quiet side with more marks than its mark stack first holds (20 per
// literal): P = 1 false makes Q = 2 true, and -2 reduces one 3-clause per pair
// of the variables 3 .. 100, each pair once with signs that resolve with no
// other, so nothing queues. Every reduced pair is marked, its bit visible,
// and unmarking clears every one, those recorded before the stack grew too.
TEST(Lookahead, QuietSideKeepsItsMarksAcrossGrowth) {
  const int n = 100;
  std::string cnf;
  std::vector<std::pair<int, int>> pairs;
  for (int x = 3; x <= n; x++)
    for (int y = x + 1; y <= n; y++)
      pairs.push_back({(x + y) % 2 ? x : -x, (x * y) % 3 ? y : -y});
  cnf = "p cnf " + std::to_string(n) + " " + std::to_string(pairs.size() + 1) +
        "\n";
  for (auto [x, y] : pairs)
    cnf += "-2 " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
  for (int v = 1; v <= n; v++) cnf += std::to_string(v) + " ";
  cnf += "0\n";
  expectInChild("growth", [&] {
    openLevelOne(cnf);
    ASSERT_NE(bitMatrix, nullptr);
    ASSERT_LT(20 * NLITS, (int)pairs.size());
    DOLPB = 0;
    storeBin(1, 2);
    std::vector<std::pair<bool, DAG *>> before = storeSnapshot();
    lookaheadSide(litOf(1));
    EXPECT_EQ(queueText(), "");
    EXPECT_EQ(lookMarkCount(), (int)pairs.size());
    int unseen = 0;
    for (auto [x, y] : pairs) {
      int a = indexOf(x), b = indexOf(y);
      unseen += !haveBclause(a, b) && !haveBclause(b, a);
    }
    EXPECT_EQ(unseen, 0);
    unmarkBclauses();
    EXPECT_EQ(lookMarkCount(), 0);
    EXPECT_TRUE(storeSnapshot() == before);
  });
}

// A mark is a bit and a record with its reason: no list entry, no slot in
// the pair table, no count, no undo record, no bclsAdded.
TEST(Lookahead, MarkIsVisibleToBitAndReasonLookupOnly) {
  openLevelOne("p cnf 3 1\n1 2 3 0\n");
  std::vector<std::pair<bool, DAG *>> before = storeSnapshot();
  DAG *d = decisionNode(1, LEVEL);
  uint64_t trail = undoDepth();
  long added = bclsAdded;
  uint64_t slots = pairCount;
  markBclause(litOf(1), litOf(-2), d);
  EXPECT_TRUE(haveBclause(indexOf(-2), indexOf(1)));
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(-2)), d);
  EXPECT_EQ(findBclauseDAG(indexOf(-2), indexOf(1)), d);
  EXPECT_EQ(pairCount, slots);
  EXPECT_EQ(heldReasonCount(indexOf(1), indexOf(-2)), 0);
  EXPECT_EQ(litOf(1)->numBcls, 1);
  EXPECT_EQ(litOf(-2)->numBcls, 1);
  EXPECT_EQ(litOf(1)->bclauses.next, &litOf(1)->bclausesEnd);
  EXPECT_EQ(undoDepth(), trail);
  EXPECT_EQ(bclsAdded, added);
  ASSERT_EQ(numLookMarks, 1);
  EXPECT_EQ(lookMarks[0].lit1, indexOf(1));
  EXPECT_EQ(lookMarks[0].lit2, indexOf(-2));
  unmarkBclauses();
  EXPECT_EQ(numLookMarks, 0);
  EXPECT_TRUE(storeSnapshot() == before);
}

// Beside the real clause (1 v 2), marks of (1 v 258) and (-258 v 1) take no
// reason slot and are still found; unmarking restores the store. After a
// duplicate of (1 v 258) was stored and one copy undone, its reason outlives
// the bit: a mark of that pair then stores its reason behind it, as a clause
// would, so the left-over reason is the one found; unmarking drops the
// oldest reason for the pair, as undo does (here the left-over one).
TEST(Lookahead, MarksBesideRealAndLeftOverChainEntries) {
  std::string cnf = "p cnf 300 1\n";
  for (int v = 1; v <= 300; v++) cnf += std::to_string(v) + " ";
  openLevelOne(cnf + "0\n");
  DAG *real = storeBin(1, 2);
  std::vector<std::pair<bool, DAG *>> before = storeSnapshot();
  DAG *m1 = decisionNode(258, LEVEL), *m2 = decisionNode(-258, LEVEL);
  markBclause(litOf(1), litOf(258), m1);
  markBclause(litOf(-258), litOf(1), m2);
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(258)), m1);
  EXPECT_EQ(findBclauseDAG(indexOf(258), indexOf(1)), m1);
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(-258)), m2);
  EXPECT_EQ(findBclauseDAG(indexOf(2), indexOf(1)), real);
  EXPECT_EQ(heldReasonCount(indexOf(1), indexOf(258)), 0);
  EXPECT_EQ(heldReasonCount(indexOf(1), indexOf(2)), 1);
  unmarkBclauses();
  EXPECT_TRUE(storeSnapshot() == before);

  // A duplicate stored and one copy undone: bit clear, one entry left.
  pushLevelMarker();
  DAG *first = decisionNode(-1, LEVEL), *old = decisionNode(1, LEVEL);
  std::string out = captureStdout([&] {
    addBclause(litOf(1), litOf(258), first);
    pushLevelMarker();
    addBclause(litOf(1), litOf(258), old);
    undoRestore(); // drops the oldest reason for 258: first's
  });
  EXPECT_EQ(out, "Marking redundant clause!\nMarking redundant clause!\n");
  ASSERT_FALSE(haveBclause(indexOf(1), indexOf(258)));
  ASSERT_EQ(heldReasonCount(indexOf(1), indexOf(258)), 1);
  out = captureStdout([&] { markBclause(litOf(1), litOf(258), m1); });
  EXPECT_EQ(out, "Marking redundant clause!\n");
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(258)), old);
  EXPECT_EQ(heldReasonCount(indexOf(1), indexOf(258)), 2);
  unmarkBclauses();
  EXPECT_FALSE(haveBclause(indexOf(1), indexOf(258)));
  EXPECT_EQ(heldReasonCount(indexOf(1), indexOf(258)), 1);
  setBclauseBit(indexOf(1), indexOf(258)); // to read the reason left
  EXPECT_EQ(findBclauseDAG(indexOf(258), indexOf(1)), m1);
  clearBclauseBit(indexOf(1), indexOf(258));
  undoRestore();
}

// The same store inconsistencies addBclause reports, reported by a mark
// (made here on a stored clause, which a side never does), and a pure
// reason.
TEST(Lookahead, MarkReportsRedundantAndPureReasons) {
  openLevelOne("p cnf 3 1\n1 2 3 0\n");
  storeBin(1, 2);
  std::string out = captureStdout(
      [] { markBclause(litOf(1), litOf(2), decisionNode(1, LEVEL)); });
  EXPECT_EQ(out, "Marking redundant clause!\nMarking redundant clause!\n");
  DAG *pure = pureDAG(indexOf(3));
  out = captureStdout([&] { markBclause(litOf(-1), litOf(3), pure); });
  EXPECT_EQ(out, "Pure forcing binary clause!\n");
}

// What side 1 of variable 1 queues is resolved into the store with undo
// records before variable 2 is looked at.
TEST(Lookahead, PassStoresLearnedClauseWithUndo) {
  openLevelOne("p cnf 5 2\n-2 3 4 0\n-1 2 3 4 5 0\n"); // -1 is not pure
  DOLPB = 0;
  storeBin(1, 2);
  storeBin(-3, 4);
  pushLevelMarker();
  std::vector<std::pair<bool, DAG *>> before = storeSnapshot();
  FINDNEXTFN = 4;
  findNext(1);
  EXPECT_EQ(CONTRADICTION.flag, 0);
  ASSERT_TRUE(haveBclause(indexOf(1), indexOf(4)));
  EXPECT_EQ(dagText(findBclauseDAG(indexOf(1), indexOf(4))),
            "AND((1 2),(-3 4))");
  EXPECT_EQ(lookMarkCount(), 0);
  EXPECT_EQ(satisfiedCount(), 0);
  emptyStacks(); // what heuristic 2 left queued
  undoRestore();
  EXPECT_TRUE(storeSnapshot() == before);
}

// With 1 false, (1 2), (1 -4) and their resolvent (1 -3) falsify (-2 3 4),
// so side 1 of variable 1 proves 1; 1 then shortens the four clauses
// (-1 +-5 +-6) to binary clauses that clash. The store is closed (the
// clauses are resolved in, without hits, which would find the same), and no
// variable after 1 changes the theory once the conflict stands, so heuristic
// 2 finds the same pure literals as the pass did for variables 2 to 7: the
// pass did look at them. The call returns heuristic 2's choice, drawn once.
TEST(Lookahead, ConflictDoesNotStopThePass) {
  openLevelOne("p cnf 7 6\n-2 3 4 0\n-1 5 6 0\n-1 -5 6 0\n-1 5 -6 0\n"
               "-1 -5 -6 0\n1 2 3 4 5 6 7 0\n");
  DOHYP = 0;
  DOLPB = 0;
  for (auto [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {-3, 4}, {1, -4}})
    queueBin(a, b);
  propagateStacks();
  ASSERT_EQ(CONTRADICTION.flag, 0);
  ASSERT_TRUE(haveBclause(indexOf(1), indexOf(-3)));
  uint32_t table[17];
  memcpy(table, anFibCoef, sizeof table);
  int i = iFib, j = jFib;
  uint32_t s = nFibSeed;
  FINDNEXTFN = 4;
  int r = findNext(1);
  long pass = pureReductions;
  EXPECT_EQ(CONTRADICTION.flag, 1);
  EXPECT_EQ(litOf(1)->value, 2);
  EXPECT_EQ(iFib, 15);
  EXPECT_EQ(lookMarkCount(), 0);
  ASSERT_GE(r, 0);
  EXPECT_TRUE(isActiveLit(&THELITS[r]));
  memcpy(anFibCoef, table, sizeof table);
  iFib = i, jFib = j, nFibSeed = s;
  EXPECT_EQ(findNext2(1), r);
  long again = pureReductions - pass; // heuristic 2's own finds
  EXPECT_GE(again, 1);                // 7 at least
  EXPECT_EQ(pass, 2 * again);
}
