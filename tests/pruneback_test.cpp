// Prune-backs and forced records: which levels DoPruneBacks records a forced
// literal or binary clause at, with which shared NoGood copy and which final
// record; DoForces asserting, counting and moving the records of a level;
// emptyFatL returning records and NoGoods to their pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/nogood_bits.h"
#include "support/support.h"

namespace {

// Search tables for 100 active literals (levels 0 .. kTop); the literal open
// at level k is 2k, so the complement of level m's literal is 2m + 1.
const int kTop = 51;
void freshSearchTables() {
  NACTIVELITS = 100;
  initDPL();
  initNoGoods();
  for (int k = 0; k <= kTop; k++) dplLevelToLit[k] = 2 * k;
}

std::vector<ForcedRec *> listOf(ForcedRec *r) {
  std::vector<ForcedRec *> out;
  for (; r; r = r->next) out.push_back(r);
  return out;
}

struct PruneCase {
  const char *name;
  std::vector<int> levels; // of the refuting NoGood
  int limit, bound;
  std::vector<int> second; // levels in their second branch
  std::vector<int> litLevels, bclsLevels;
  int litCopyLimit;
  std::vector<int> litCopy;
  int bclsCopyLimit;
  std::vector<int> bclsCopy;
};

// clang-format off
const PruneCase kPrune[] = {
  {"worked case", {2, 5}, 9, 9, {7}, {6, 8}, {3, 4}, 5, {2, 5}, 2, {2}},
  {"highest is bound - 1", {2, 8}, 9, 9, {}, {}, {3, 4, 5, 6, 7}, 0, {}, 2, {2}},
  {"highest above bound", {2, 9}, 12, 9, {}, {}, {3, 4, 5, 6, 7, 8}, 0, {}, 2, {2}},
  {"two highest adjacent", {4, 5}, 9, 9, {}, {6, 7, 8}, {}, 5, {4, 5}, 0, {}},
  {"single level", {0, 4}, 9, 6, {}, {5}, {1, 2, 3}, 4, {0, 4}, 0, {0}},
  {"no level from 1", {0}, 9, 5, {}, {1, 2, 3, 4}, {}, 0, {0}, 0, {}},
  {"every level in second branch", {2, 5}, 9, 9, {3, 4, 6, 7, 8}, {}, {}, 0, {}, 0, {}},
  {"only the lowest clause level open", {2, 5}, 9, 6, {4}, {}, {3}, 0, {}, 2, {2}},
  {"second branch among clause levels", {1, 6}, 9, 7, {3}, {}, {2, 4, 5}, 0, {}, 1, {1}},
  {"highest level 31 and 32", {31, 32}, 40, 35, {}, {33, 34}, {}, 32, {31, 32}, 0, {}},
};
// clang-format on

// The records of one fact: one per level, all sharing one NoGood, final on
// the lowest level only.
void expectFact(const std::vector<int> &levels, int lit, int lit2,
                int copyLimit, const std::vector<int> &copy,
                const NoGood *source, std::set<const NoGood *> *seen) {
  if (levels.empty()) return;
  ASSERT_NE(dplForcesAtLevel[levels[0]], nullptr);
  const NoGood *shared = dplForcesAtLevel[levels[0]]->reason.left.ng;
  EXPECT_NE(shared, source) << "a copy, not the caller's NoGood";
  EXPECT_TRUE(seen->insert(shared).second) << "one copy per fact";
  EXPECT_EQ(shared->level, copyLimit);
  EXPECT_EQ(bitsOf(shared), copy);
  for (int k : levels) {
    SCOPED_TRACE(k);
    ForcedRec *r = dplForcesAtLevel[k];
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lit, lit);
    EXPECT_EQ(r->lit2, lit2);
    EXPECT_EQ(r->final, k == levels[0] ? 1 : 0);
    EXPECT_EQ(r->reason.type, 4);
    EXPECT_EQ(r->reason.left.ng, shared);
  }
}

} // namespace

TEST(DoPruneBacks, RecordsAtOpenLevelsAboveAndBetweenTheHighestLevels) {
  freshSearchTables();
  for (const PruneCase &c : kPrune) {
    SCOPED_TRACE(c.name);
    // Rows share the tables: release what the last row recorded.
    for (int k = 0; k <= kTop; k++) {
      emptyFatL(k);
      dpl2ndBranch[k] = 0;
    }
    forcedlitsAdded = forcedbclsAdded = 0;
    for (int k : c.second) dpl2ndBranch[k] = 1;
    NoGood *n = ngOf(c.limit, c.levels);
    std::vector<NoGood *> pools(pngsalloc, pngsalloc + 3);
    DoPruneBacks(n, 10, c.bound); // lit 10 refuted: 11 is forced

    EXPECT_EQ(forcedlitsAdded, (long)c.litLevels.size());
    EXPECT_EQ(forcedbclsAdded, (long)c.bclsLevels.size());
    std::set<int> recorded(c.litLevels.begin(), c.litLevels.end());
    recorded.insert(c.bclsLevels.begin(), c.bclsLevels.end());
    for (int k = 0; k <= kTop; k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(listOf(dplForcesAtLevel[k]).size(), recorded.count(k));
      EXPECT_EQ(dplOldForcesAtLevel[k], nullptr);
    }
    std::set<const NoGood *> seen;
    int m = c.levels.empty() ? 0 : c.levels.back();
    expectFact(c.litLevels, 11, -1, c.litCopyLimit, c.litCopy, n, &seen);
    expectFact(c.bclsLevels, 11, 2 * m + 1, c.bclsCopyLimit, c.bclsCopy, n,
               &seen);
    EXPECT_EQ(bitsOf(n), c.levels) << "the caller's NoGood is only read";
    if (c.litLevels.empty() && c.bclsLevels.empty()) {
      EXPECT_EQ(std::vector<NoGood *>(pngsalloc, pngsalloc + 3), pools)
          << "nothing recorded, no NoGood taken";
    }
    freeNoGood(n);
  }
}

TEST(DoPruneBacks, ManyRecordsOutgrowOneChunk) {
  NACTIVELITS = 600; // levels 0 .. 301
  initDPL();
  initNoGoods();
  NoGood *n = ngOf(300, {0});
  DoPruneBacks(n, 4, 300); // levels 1 .. 299: more than one chunk of 200
  std::set<ForcedRec *> distinct;
  for (int k = 1; k < 300; k++) {
    ASSERT_NE(dplForcesAtLevel[k], nullptr);
    EXPECT_EQ(dplForcesAtLevel[k]->next, nullptr);
    EXPECT_EQ(dplForcesAtLevel[k]->lit, 5);
    EXPECT_EQ(dplForcesAtLevel[k]->reason.type, 4);
    distinct.insert(dplForcesAtLevel[k]);
  }
  EXPECT_EQ(distinct.size(), 299u);
  EXPECT_EQ(forcedlitsAdded, 299);
}

TEST(EmptyFatL, ReleasesUnassertedRecordsAndTheFinalOneItsNoGood) {
  freshSearchTables();
  dpl2ndBranch[7] = 1;
  DoPruneBacks(ngOf(9, {2, 5}), 10, 9); // the worked case
  NoGood *litCopy = dplForcesAtLevel[6]->reason.left.ng;
  NoGood *bclsCopy = dplForcesAtLevel[3]->reason.left.ng;
  ForcedRec *at8 = dplForcesAtLevel[8], *at6 = dplForcesAtLevel[6];

  // Deeper levels are left first; their records do not own the NoGood.
  emptyFatL(8);
  EXPECT_EQ(dplForcesAtLevel[8], nullptr);
  EXPECT_EQ(pFRalloc, at8);
  EXPECT_NE(pngsalloc[litCopy->size], litCopy);
  emptyFatL(7); // nothing there
  emptyFatL(6);
  EXPECT_EQ(pngsalloc[litCopy->size], litCopy);
  EXPECT_EQ(pFRalloc, at6);
  EXPECT_EQ(pFRalloc->next, at8);
  emptyFatL(5);
  emptyFatL(4);
  EXPECT_NE(pngsalloc[bclsCopy->size], bclsCopy);
  emptyFatL(3);
  EXPECT_EQ(pngsalloc[bclsCopy->size], bclsCopy);
  for (int k = 0; k <= kTop; k++) EXPECT_EQ(dplForcesAtLevel[k], nullptr);
  // Each copy went back exactly once: two takes give two NoGoods.
  NoGood *a = getNoGood(bclsCopy->level), *b = getNoGood(bclsCopy->level);
  EXPECT_NE(a, b);
}

namespace {

// A theory of five active variables with the clauses (1 2) and (3 4 5);
// level 1 decides 5, level 2 is open for forced records.
void theoryAtLevelTwo() {
  buildTheory("p cnf 5 2\n1 2 0\n3 4 5 0\n");
  initDPL();
  initNoGoods();
  pushLevelMarker();
  LEVEL = 1;
  pushupstack(dimacsToIndex(5), decisionDAG(dimacsToIndex(5), 1));
  propagateStacks();
  ASSERT_EQ(CONTRADICTION.flag, 0);
  ASSERT_EQ(THELITS[dimacsToIndex(5)].value, 2);
  dplLevelToLit[1] = dimacsToIndex(5);
  LEVEL = 2;
  dpl2ndBranch[2] = 1;
  dplLevelToLit[2] = dimacsToIndex(-1);
  pushLevelMarker();
}

} // namespace

TEST(DoForces, CountsOnlyWhatIsNew) {
  // Each theory is built in a child: the stores are sized once.
  expectInChild("level two", [] {
    theoryAtLevelTwo();
    NoGood *ng = ngOf(1, {1});
    int five = dimacsToIndex(5), three = dimacsToIndex(3);
    int one = dimacsToIndex(1), two = dimacsToIndex(2), four = dimacsToIndex(4);
    addFinalForcedLiteral(five, 2, ng); // already true
    ForcedRec *trueLit = dplForcesAtLevel[2];
    addForcedLiteral(three, 2, ng);
    ForcedRec *newLit = dplForcesAtLevel[2];
    addForcedBcls(one, two, 2, ng); // an input clause, already stored
    ForcedRec *known = dplForcesAtLevel[2];
    addForcedBcls(two, four, 2, ng);
    ForcedRec *newBcls = dplForcesAtLevel[2];

    DoForces(2);
    EXPECT_EQ(forcedlits, 1);
    EXPECT_EQ(forcedbcls, 1);
    EXPECT_EQ(CONTRADICTION.flag, 0);
    EXPECT_EQ(dplForcesAtLevel[2], nullptr);
    // Asserted newest first and pushed in front: the applied list is back in
    // the order the records were made.
    EXPECT_EQ(listOf(dplOldForcesAtLevel[2]),
              (std::vector<ForcedRec *>{trueLit, newLit, known, newBcls}));
    ASSERT_EQ(upstack->count, 1);
    EXPECT_EQ(upstack->items[0], three);
    EXPECT_EQ(THELITS[three].dagnode, &newLit->reason);
    ASSERT_EQ(sizebclsstack, 1);
    EXPECT_EQ(pbclstack->lit1, two);
    EXPECT_EQ(pbclstack->lit2, four);
    EXPECT_EQ(pbclstack->dag, &newBcls->reason);

    // What they assert rests on the stored NoGood's levels.
    propagateStacks();
    ASSERT_EQ(CONTRADICTION.flag, 0);
    EXPECT_EQ(THELITS[three].value, 2);
    EXPECT_TRUE(haveBclause(two, four));
    NoGood *why = getNoGood(1);
    SearchDAG(THELITS[three].dagnode, why);
    EXPECT_EQ(bitsOf(why), (std::vector<int>{1}));

    emptyFatL(2);
    EXPECT_EQ(dplOldForcesAtLevel[2], nullptr);
    EXPECT_EQ(pngsalloc[ng->size], ng) << "the final record returned it";
    std::vector<ForcedRec *> pool = listOf(pFRalloc);
    ASSERT_GE(pool.size(), 4u);
    EXPECT_EQ(std::vector<ForcedRec *>(pool.begin(), pool.begin() + 4),
              (std::vector<ForcedRec *>{newBcls, known, newLit, trueLit}));
    undoRestore();
    EXPECT_EQ(THELITS[three].value, 1);
    EXPECT_FALSE(haveBclause(two, four));
  });
}

TEST(DoForces, FalseLiteralRecordsConflictAndThePassGoesOn) {
  // Each theory is built in a child: the stores are sized once.
  expectInChild("level two", [] {
    theoryAtLevelTwo();
    NoGood *ng = ngOf(1, {1});
    int five = dimacsToIndex(5), three = dimacsToIndex(3);
    addFinalForcedLiteral(three, 2, ng);
    ForcedRec *later = dplForcesAtLevel[2];
    addForcedLiteral(five ^ 1, 2, ng); // -5 while 5 is true; asserted first
    ForcedRec *clash = dplForcesAtLevel[2];

    DoForces(2);
    EXPECT_EQ(CONTRADICTION.flag, 1);
    EXPECT_EQ(CONTRADICTION.dag.left.dag, &clash->reason);
    EXPECT_EQ(CONTRADICTION.dag.right.dag, THELITS[five].dagnode);
    EXPECT_EQ(forcedlits, 2) << "the false literal counts, and so does 3";
    EXPECT_EQ(listOf(dplOldForcesAtLevel[2]),
              (std::vector<ForcedRec *>{later, clash}));
    // The conflict rests on level 1 (the decision of 5 and the stored NoGood).
    NoGood *why = getNoGood(1);
    SearchDAG(&CONTRADICTION.dag, why);
    EXPECT_EQ(bitsOf(why), (std::vector<int>{1}));
    propagateStacks(); // sees the conflict and only empties the queues
    EXPECT_EQ(upstack->count, 0);
    undoRestore();
    EXPECT_EQ(CONTRADICTION.flag, 0);
  });
}

namespace {

// One recorded fact as the tables hold it, for comparing two runs.
struct Recorded {
  int level, lit, lit2, final;
  std::vector<int> bits;
  bool operator==(const Recorded &o) const {
    return level == o.level && lit == o.lit && lit2 == o.lit2 &&
           final == o.final && bits == o.bits;
  }
};

// Takes every waiting record of levels 0 .. top off the tables (releasing
// them) and returns what they said.
std::vector<Recorded> takeRecords(int top) {
  std::vector<Recorded> out;
  for (int k = 0; k <= top; k++) {
    for (ForcedRec *r = dplForcesAtLevel[k]; r; r = r->next)
      out.push_back({k, r->lit, r->lit2, r->final, bitsOf(r->reason.left.ng)});
    emptyFatL(k);
  }
  return out;
}

} // namespace

// Reasons as the search builds them: AND nodes over decisions of levels 0 to
// 40, over forced-record nodes, now and then a pure literal. Every AND node
// carries the two highest levels a walk finds, and the literal prune-back
// records exactly what walking and DoPruneBacks record, for random patterns
// of levels in their second branch (whether the walk was skipped or not).
TEST(LiteralPruneBack, CachedLevelsGiveWhatTheWalkGives) {
  NLITS = 100;
  freshSearchTables();
  const int kLevel = 40;
  LEVEL = kLevel;
  std::mt19937 rng(12345);
  auto below = [&](int n) { return (int)(rng() % (unsigned)n); };
  std::vector<DAG *> pool;
  for (int i = 0; i < 30; i++) {
    pool.push_back(decisionDAG(2 * i, below(kLevel + 1))); // level 0 too
  }
  // Forced-record nodes stay on the tables of level kTop while in use.
  for (int i = 0; i < 4; i++) {
    std::vector<int> levels{0};
    for (int j = 0; j < 3; j++) levels.push_back(1 + below(kLevel));
    std::sort(levels.begin(), levels.end());
    NoGood *n = ngOf(kLevel, levels);
    addFinalForcedLiteral(2 * i, kTop, n);
    pool.push_back(&dplForcesAtLevel[kTop]->reason);
  }
  DAG *pure = pureDAG(7);
  int skipped = 0, walked = 0;
  for (int i = 0; i < 400; i++) {
    SCOPED_TRACE(i);
    DAG *a = pool[below((int)pool.size())];
    DAG *b = below(50) ? pool[below((int)pool.size())] : pure;
    DAG *d = andDAG(a, b == a ? nullptr : b);
    ASSERT_EQ(d->type, DAG_AND);
    pool.push_back(d);
    NoGood *walk = getNoGood(kLevel);
    std::string printed = captureStdout([&] { SearchDAG(d, walk); });
    bool hasPure = !printed.empty();
    EXPECT_EQ(d->walk, hasPure ? 1 : 0);
    if (!hasPure) {
      EXPECT_EQ(d->top, highestLevel(walk));
      EXPECT_EQ(d->second, highestLevelBelow(walk, d->top));
    }
    freeNoGood(walk);

    for (int k = 0; k <= kLevel; k++) dpl2ndBranch[k] = below(3) == 0;
    long lits = forcedlitsAdded, bcls = forcedbclsAdded;
    std::string refOut = captureStdout([&] {
      NoGood *n = getNoGood(LEVEL);
      SearchDAG(d, n);
      DoPruneBacks(n, 3, LEVEL);
      freeNoGood(n);
    });
    long refLits = forcedlitsAdded - lits, refBcls = forcedbclsAdded - bcls;
    std::vector<Recorded> ref = takeRecords(kLevel);
    lits = forcedlitsAdded;
    bcls = forcedbclsAdded;
    std::string out = captureStdout([&] { literalPruneBack(3, d); });
    EXPECT_EQ(forcedlitsAdded - lits, refLits);
    EXPECT_EQ(forcedbclsAdded - bcls, refBcls);
    EXPECT_EQ(out, refOut); // a pure literal below is still reported
    std::vector<Recorded> got = takeRecords(kLevel);
    EXPECT_TRUE(got == ref);
    (ref.empty() && !hasPure ? skipped : walked)++;
  }
  EXPECT_GT(skipped, 50);
  EXPECT_GT(walked, 50);
}
