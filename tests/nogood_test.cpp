// NoGoods and the conflict walk: pool sizes by level, folds and copies cut at
// the limit, highest levels, SearchDAG into a NoGood and into a UniqueSet
// (limits, shared nodes, stored NoGoods, illegal types), the walk's stacks
// and the printed forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/nogood_bits.h"
#include "support/support.h"

namespace {

// Fresh NoGood tables for a theory of nlits literals, nactive of them active;
// the walk's stacks start unallocated again.
void freshNoGoods(int nlits, int nactive) {
  NLITS = nlits;
  NACTIVELITS = nactive;
  markStack = DFSStack = nullptr;
  markStackSize = DFSStackSize = topMarkStack = topDFSStack = 0;
  levelbuf = nullptr;
  initNoGoods();
}

DAG decision(int lit, int level) {
  DAG d{};
  d.type = 1;
  d.left.lit = lit;
  d.right.level = level;
  return d;
}

DAG andNode(DAG *l, DAG *r) {
  DAG d{};
  d.type = 0;
  d.left.dag = l;
  d.right.dag = r;
  return d;
}

DAG storedNoGood(NoGood *n) {
  DAG d{};
  d.type = 4;
  d.left.ng = n;
  return d;
}

std::vector<int> itemsOf(const UniqueSet *s) {
  return std::vector<int>(s->items, s->items + s->count);
}

// A set that stays reachable for the rest of the process (UniqueSet frees
// nothing of its own; a table without destructor outlives the leak check).
UniqueSet *keptSet(int n) {
  static UniqueSet *kept[8];
  static int count;
  assert(count < 8);
  kept[count] = new UniqueSet(n);
  return kept[count++];
}

void expectWalkIdle() {
  EXPECT_EQ(topMarkStack, 0);
  EXPECT_EQ(topDFSStack, 0);
}

} // namespace

TEST(NoGood, PoolSizeFollowsLevel) {
  freshNoGoods(200, 200); // m = 100: sizes 0 .. 4
  struct Case {
    int level, size;
  };
  const Case cases[] = {{-1, 0}, {0, 1},  {31, 1}, {32, 2},
                        {63, 2}, {64, 3}, {101, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    NoGood *n = getNoGood(c.level);
    EXPECT_EQ(n->level, c.level);
    EXPECT_EQ(n->size, c.size);
    EXPECT_EQ(n->bits, (uint32_t *)(n + 1)); // words right after the header
    for (int w = 0; w < n->size; w++) n->bits[w] = ~0u;
    freeNoGood(n);
    NoGood *again = getNoGood(c.level); // the pool hands back the freed one
    EXPECT_EQ(again, n);
    EXPECT_TRUE(bitsOf(again).empty()) << "a taken NoGood is cleared";
  }
}

TEST(NoGood, ChunkCarvesSeparateNoGoods) {
  freshNoGoods(200, 200);
  // More than one chunk of size 2; filling every word of every NoGood must
  // leave every other NoGood's header intact.
  std::vector<NoGood *> taken;
  for (int k = 0; k < NOGOODALLOCFACTOR + 5; k++)
    taken.push_back(getNoGood(40));
  for (NoGood *n : taken) n->bits[0] = n->bits[1] = ~0u;
  std::set<NoGood *> distinct(taken.begin(), taken.end());
  EXPECT_EQ(distinct.size(), taken.size());
  for (NoGood *n : taken) {
    EXPECT_EQ(n->level, 40);
    EXPECT_EQ(n->size, 2);
    EXPECT_EQ(n->bits, (uint32_t *)(n + 1));
  }
  EXPECT_EQ(pngsalloc[1], nullptr) << "other sizes' pools are untouched";
  for (NoGood *n : taken) freeNoGood(n);
}

TEST(NoGood, FoldAndCopyCutAtTheLimit) {
  freshNoGoods(200, 200);
  NoGood *x = ngOf(63, {3, 40});
  struct Case {
    int limit;
    std::vector<int> had, folded, copied;
  };
  const Case cases[] = {
      {31, {}, {3}, {3}},             // one word: 40 is not even representable
      {35, {}, {3}, {3}},             // two words, but 40 lies above the limit
      {40, {}, {3, 40}, {3, 40}},     // the limit itself is kept
      {63, {5}, {3, 5, 40}, {3, 40}}, // fold ORs, copy replaces
      {2, {1}, {1}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.limit);
    NoGood *y = getNoGood(c.limit);
    for (int L : c.had) y->bits[L / 32] |= 1u << (L % 32);
    foldNoGood(x, y);
    EXPECT_EQ(bitsOf(y), c.folded);
    NoGood *z = getNoGood(c.limit);
    for (int L : c.had) z->bits[L / 32] |= 1u << (L % 32);
    copyNoGood(x, z);
    EXPECT_EQ(bitsOf(z), c.copied);
  }
  EXPECT_EQ(bitsOf(x), (std::vector<int>{3, 40})) << "the source is only read";
}

TEST(NoGood, LimitMinusOneHoldsNothing) {
  freshNoGoods(200, 200);
  NoGood *none = getNoGood(-1);
  EXPECT_EQ(none->size, 0);
  foldNoGood(ngOf(40, {0, 3, 40}), none);
  copyNoGood(ngOf(40, {0, 3, 40}), none);
  DAG d = decision(2, 1);
  SearchDAG(&d, none);
  SearchDAG(&dagTrue, none);
  EXPECT_EQ(highestLevel(none), 0);
  EXPECT_EQ(captureStdout([&] { none->print(); }), "[]\n");
}

TEST(NoGood, HighestLevelsIgnoreBitZero) {
  freshNoGoods(200, 200);
  struct Case {
    int limit;
    std::vector<int> levels;
    int below, highest, second;
  };
  const Case cases[] = {
      {9, {}, 9, 0, 0},
      {9, {0}, 9, 0, 0}, // bit 0 never decides a jump
      {9, {0, 1}, 1, 1, 0},
      {9, {2, 5}, 5, 5, 2},
      {9, {5}, 5, 5, 0},
      {63, {3, 40}, 40, 40, 3},
      {63, {31, 32}, 32, 32, 31}, // across the word boundary
      {63, {0, 32}, 32, 32, 0},
      {63, {2, 33, 63}, 40, 63, 33},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.levels));
    NoGood *n = getNoGood(c.limit);
    for (int L : c.levels) n->bits[L / 32] |= 1u << (L % 32);
    EXPECT_EQ(highestLevel(n), c.highest);
    EXPECT_EQ(highestLevelBelow(n, c.highest), c.second);
    // Below an arbitrary bound: the highest set level under it.
    int expect = 0;
    for (int L : c.levels)
      if (L >= 1 && L < c.below && L > expect) expect = L;
    EXPECT_EQ(highestLevelBelow(n, c.below), expect);
  }
}

TEST(NoGood, PrintListsLevelsInIncreasingOrder) {
  freshNoGoods(200, 200);
  EXPECT_EQ(captureStdout([] {
              ngOf(63, {40, 0, 3, 32})->print();
            }),
            "[0,3,32,40,]\n");
  EXPECT_EQ(captureStdout([] { getNoGood(5)->print(); }), "[]\n");
}

TEST(SearchDAG, RootFactIsLevelZeroWithinTheLimit) {
  freshNoGoods(20, 20);
  NoGood *five = getNoGood(5);
  SearchDAG(&dagTrue, five);
  EXPECT_EQ(bitsOf(five), (std::vector<int>{0}));
  NoGood *none = getNoGood(-1);
  SearchDAG(&dagTrue, none);
  EXPECT_TRUE(bitsOf(none).empty());
  SearchDAG(nullptr, five); // a missing reason adds nothing
  EXPECT_EQ(bitsOf(five), (std::vector<int>{0}));
  EXPECT_EQ(dagTrue.mark, 0);
  expectWalkIdle();
}

TEST(SearchDAG, DecisionAboveTheLimitIsCutButSetTakesIt) {
  freshNoGoods(20, 20);
  DAG d = decision(4, 7);
  NoGood *six = getNoGood(6);
  SearchDAG(&d, six);
  EXPECT_TRUE(bitsOf(six).empty());
  NoGood *seven = getNoGood(7);
  SearchDAG(&d, seven);
  EXPECT_EQ(bitsOf(seven), (std::vector<int>{7}));
  UniqueSet *s = keptSet(20);
  SearchDAG(&d, s);
  EXPECT_EQ(itemsOf(s), (std::vector<int>{7}));
  EXPECT_EQ(d.mark, 0);
  expectWalkIdle();
}

TEST(SearchDAG, SharedNodeIsVisitedOnce) {
  freshNoGoods(20, 20);
  // A pure-literal node reached along three paths prints its warning once:
  // the visible trace of a single visit.
  DAG d3 = decision(2, 3), d5 = decision(6, 5);
  DAG pure{};
  pure.type = 3;
  pure.left.lit = 9;
  DAG a = andNode(&d3, &pure), b = andNode(&pure, &d5);
  DAG c = andNode(&a, &b);
  DAG top = andNode(&c, &pure);
  const std::string once = "A pure propagation encountered lit 9\n"
                           "Shouldn't be part of a contradiction!\n";
  NoGood *n = getNoGood(9);
  EXPECT_EQ(captureStdout([&] { SearchDAG(&top, n); }), once);
  EXPECT_EQ(bitsOf(n), (std::vector<int>{3, 5}));
  UniqueSet *s = keptSet(20);
  EXPECT_EQ(captureStdout([&] { SearchDAG(&top, s); }), once);
  // The right child is walked first: b (and in it d5) before a.
  EXPECT_EQ(itemsOf(s), (std::vector<int>{5, 3}));
  for (DAG *x : {&d3, &d5, &pure, &a, &b, &c, &top}) EXPECT_EQ(x->mark, 0);
  expectWalkIdle();
}

TEST(SearchDAG, StoredNoGoodNodeGivesItsLevels) {
  freshNoGoods(100, 100);
  NoGood *stored = ngOf(40, {0, 2, 9, 40});
  DAG s4 = storedNoGood(stored);
  DAG d9 = decision(0, 9);
  DAG top = andNode(&s4, &d9); // d9 is met first
  NoGood *ten = getNoGood(10);
  SearchDAG(&top, ten);
  EXPECT_EQ(bitsOf(ten), (std::vector<int>{0, 2, 9}));
  UniqueSet *s = keptSet(100);
  SearchDAG(&top, s);
  EXPECT_EQ(itemsOf(s), (std::vector<int>{9, 0, 2, 40}));
  EXPECT_EQ(bitsOf(stored), (std::vector<int>{0, 2, 9, 40}));
  expectWalkIdle();
}

TEST(SearchDAG, IllegalTypeIsFatal) {
  freshNoGoods(20, 20);
  DAG bad{};
  bad.type = 5;
  DAG top = andNode(&dagTrue, &bad);
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(2, 1);
        SearchDAG(&top, getNoGood(3));
      },
      testing::ExitedWithCode(1), "FATAL ERROR: SearchDAG found illegal type!");
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(2, 1);
        UniqueSet *s = keptSet(20);
        SearchDAG(&bad, s);
      },
      testing::ExitedWithCode(1), "FATAL ERROR: SearchDAG found illegal type!");
}

TEST(SearchDAG, StacksStartAtFourTimesNlitsAndDouble) {
  freshNoGoods(4, 100); // few literals, NoGoods as wide as 40 levels
  DAG d1 = decision(0, 1);
  NoGood *n = getNoGood(63);
  SearchDAG(&d1, n);
  EXPECT_EQ(markStackSize, 16);
  EXPECT_EQ(DFSStackSize, 16);
  // A right-leaning chain of 40 AND nodes over decisions of levels 1..40:
  // 80 marked nodes and 40 waiting left children outgrow both stacks.
  std::vector<DAG> dec(41), chain(41);
  for (int L = 1; L <= 40; L++) dec[L] = decision(2 * L, L);
  for (int L = 40; L >= 1; L--)
    chain[L] = andNode(&dec[L], L < 40 ? &chain[L + 1] : nullptr);
  n = getNoGood(63);
  SearchDAG(&chain[1], n);
  std::vector<int> all;
  for (int L = 1; L <= 40; L++) all.push_back(L);
  EXPECT_EQ(bitsOf(n), all) << "entries survive the growth";
  EXPECT_EQ(markStackSize, 128);
  EXPECT_EQ(DFSStackSize, 64);
  for (int L = 1; L <= 40; L++) {
    EXPECT_EQ(dec[L].mark, 0);
    EXPECT_EQ(chain[L].mark, 0);
  }
  expectWalkIdle();
}

TEST(SearchDAG, PrintConflictShowsArrivalAndSortedLevels) {
  freshNoGoods(20, 20);
  DAG d3 = decision(2, 3), d5 = decision(6, 5);
  DAG top = andNode(&d3, &d5);
  EXPECT_EQ(captureStdout([&] { printConflict(&top); }),
            "Conflict levels: uniqueset: size=2, [5,3,]/[3,5,]");
  // levelbuf is reused and cleared between conflicts.
  DAG root = andNode(&dagTrue, &d3);
  EXPECT_EQ(captureStdout([&] { printConflict(&root); }),
            "Conflict levels: uniqueset: size=2, [3,0,]/[0,3,]");
}
