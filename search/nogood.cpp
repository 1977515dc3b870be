// NoGoods: bit sets of search levels with a level limit, pooled by word
// count, and the walk that turns a reason into the levels it rests on.
// Invariants: no bit above a NoGood's limit is ever set (every write is cut
// at the limit); between walks every DAG mark is 0 and both work stacks are
// empty, so a walk never pays for the size of the DAG, only for what it sees.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "driver/base.h"
#include "inference/inference.h"
#include "proof/proof.h"
#include "search/search.h"

NoGood **pngsalloc = nullptr;
int NOGOODALLOCFACTOR = 200;
NoGood **noGoodAtLevel = nullptr;
DAG **markStack = nullptr;
int topMarkStack = 0, markStackSize = 0, MARKALLOCFACTOR = 4;
DAG **DFSStack = nullptr;
int topDFSStack = 0, DFSStackSize = 0, DFSALLOCFACTOR = 4;
UniqueSet *levelbuf = nullptr;

static int numNoGoodSizes; // entries of pngsalloc: sizes 0 .. n - 1

void initNoGoods() {
  int64_t m = NACTIVELITS / 2;
  noGoodAtLevel = (NoGood **)allocOrPanic(m + 2, sizeof(NoGood *), 17);
  for (int64_t L = 0; L < m + 2; L++) noGoodAtLevel[L] = nullptr;
  numNoGoodSizes = (int)((m + 33) / 32 + 1);
  pngsalloc = (NoGood **)allocOrPanic(numNoGoodSizes, sizeof(NoGood *), 18);
  for (int s = 0; s < numNoGoodSizes; s++) pngsalloc[s] = nullptr;
  NOGOODALLOCFACTOR = 200;
}

// Each NoGood is its header followed by its words; the stride keeps every
// header pointer-aligned.
void MakeNoGoodstore(int size) {
  uint64_t stride = sizeof(NoGood) + (uint64_t)size * sizeof(uint32_t);
  stride = (stride + alignof(NoGood) - 1) / alignof(NoGood) * alignof(NoGood);
  char *block = (char *)allocOrPanic(NOGOODALLOCFACTOR, stride, 19);
  for (int k = 0; k < NOGOODALLOCFACTOR; k++) {
    NoGood *n = (NoGood *)(block + k * stride);
    n->size = size;
    n->bits = (uint32_t *)(n + 1);
    n->next = k + 1 < NOGOODALLOCFACTOR ? (NoGood *)(block + (k + 1) * stride)
                                        : nullptr;
  }
  pngsalloc[size] = (NoGood *)block;
}

NoGood *getNoGood(int level) {
  assert(level >= -1);
  int s = (level + 32) / 32;
  assert(s < numNoGoodSizes);
  if (!pngsalloc[s]) MakeNoGoodstore(s);
  NoGood *n = pngsalloc[s];
  pngsalloc[s] = n->next;
  n->level = level;
  clearNoGood(n);
  return n;
}

void freeNoGood(NoGood *n) {
  assert(n->size >= 0 && n->size < numNoGoodSizes);
  n->next = pngsalloc[n->size];
  pngsalloc[n->size] = n;
}

void clearNoGood(NoGood *n) {
  for (int w = 0; w < n->size; w++) n->bits[w] = 0;
}

// Drops every bit above y's limit; only y's last word can hold such bits.
static inline void cutToLimit(NoGood *y) {
  if (y->level != -1) y->bits[y->size - 1] &= ~0u >> (31 - y->level % 32);
}

void foldNoGood(NoGood *x, NoGood *y) {
  for (int w = 0; w < y->size && w < x->size; w++) y->bits[w] |= x->bits[w];
  cutToLimit(y);
}

void copyNoGood(NoGood *x, NoGood *y) {
  clearNoGood(y);
  for (int w = 0; w < y->size && w < x->size; w++) y->bits[w] = x->bits[w];
  cutToLimit(y);
}

// Highest set level in 1 .. top, 0 if none.
static int highestUpTo(const NoGood *n, int top) {
  if (top > n->level) top = n->level;
  if (top < 1) return 0;
  for (int w = top / 32; w >= 0; w--) {
    uint32_t word = n->bits[w];
    if (w == top / 32) word &= ~0u >> (31 - top % 32);
    if (w == 0) word &= ~1u; // bit 0 (no decision) never decides a jump
    if (word) return w * 32 + 31 - __builtin_clz(word);
  }
  return 0;
}

int highestLevel(const NoGood *n) { return highestUpTo(n, n->level); }

int highestLevelBelow(const NoGood *n, int m) { return highestUpTo(n, m - 1); }

// The walk's two stacks grow alike: NLITS * factor entries at first use, then
// doubling; each site keeps its own numbered failure.
static void growStack(DAG ***stack, int *size, int top, int factor,
                      int firstFail, int growFail) {
  if (*size == 0) {
    int64_t cap = (int64_t)NLITS * factor;
    if (cap < 1) cap = 1;
    if (cap > INT32_MAX) panic("Memory Allocation Failure #%d\n", firstFail);
    *stack = (DAG **)allocOrPanic(cap, sizeof(DAG *), firstFail);
    *size = (int)cap;
    return;
  }
  if (*size > INT32_MAX / 2) panic("Memory Allocation Failure #%d\n", growFail);
  DAG **bigger =
      (DAG **)allocOrPanic(2 * (int64_t)*size, sizeof(DAG *), growFail);
  memcpy(bigger, *stack, (size_t)top * sizeof(DAG *));
  free(*stack);
  *stack = bigger;
  *size *= 2;
}

void GrowMarkStack() {
  growStack(&markStack, &markStackSize, topMarkStack, MARKALLOCFACTOR, 8, 9);
}

void GrowDFSStack() {
  growStack(&DFSStack, &DFSStackSize, topDFSStack, DFSALLOCFACTOR, 10, 11);
}

static inline void pushVisit(DAG *d) {
  if (topDFSStack == DFSStackSize) GrowDFSStack();
  DFSStack[topDFSStack++] = d;
}

// Marks x as seen by this walk; false when it was seen already.
static inline bool markOnce(DAG *x) {
  if (x->mark) return false;
  x->mark = 1;
  if (topMarkStack == markStackSize) GrowMarkStack();
  markStack[topMarkStack++] = x;
  return true;
}

static void unmarkAll() {
  while (topMarkStack > 0) markStack[--topMarkStack]->mark = 0;
}

static void warnPure(DAG *x) {
  printf("A pure propagation encountered lit %d\n", (int)x->left.lit);
  printf("Shouldn't be part of a contradiction!\n");
}

// What a walk adds to its target: one level (a decision's, or 0 for a root
// fact), or the levels of a NoGood reason. A NoGood keeps those up to its
// limit; a UniqueSet keeps all of them in the order they were met.
static inline void addLevel(NoGood *n, int L) {
  if (L <= n->level) n->bits[L >> 5] |= 1u << (L & 31);
}

static inline void addLevels(NoGood *n, NoGood *ng) { foldNoGood(ng, n); }

static inline void addLevel(UniqueSet *s, int L) {
  assert(L >= 0 && L < s->size);
  usAdd(s, L);
}

static inline void addLevels(UniqueSet *s, NoGood *ng) {
  for (int L = 0; L <= ng->level; L++)
    if ((ng->bits[L >> 5] >> (L & 31)) & 1u) usAdd(s, L);
}

// Pre: no walk is running. Post: t holds, in addition to what it held, the
// level of every decision d rests on (0 for a root fact); all marks are 0
// again and both stacks are empty.
template <typename Target> static void walkDAG(DAG *d, Target *t) {
  if (!d) return;
  pushVisit(d);
  while (topDFSStack > 0) {
    DAG *x = DFSStack[--topDFSStack];
    if (!markOnce(x)) continue;
    switch (x->type) {
    case DAG_AND:
      if (x->left.dag) pushVisit(x->left.dag);
      if (x->right.dag) pushVisit(x->right.dag);
      break;
    case DAG_DECISION:
      addLevel(t, (int)x->right.level);
      break;
    case DAG_ROOT:
      addLevel(t, 0);
      break;
    case DAG_PURE:
      warnPure(x);
      break;
    case DAG_NOGOOD:
      addLevels(t, x->left.ng);
      break;
    default:
      panic("SearchDAG found illegal type!.\n");
    }
  }
  // a NoGood's walk: the proof's waiting lemmas it rests on are written
  if constexpr (std::is_same_v<Target, NoGood>)
    if (PROOF) proofWalked(markStack, topMarkStack);
  unmarkAll();
}

void SearchDAG(DAG *d, NoGood *n) { walkDAG(d, n); }

void SearchDAG(DAG *d, UniqueSet *s) { walkDAG(d, s); }

// The proof's question: a reason too deep for its level bits.
const int *reasonLevels(DAG *reason, int *count) {
  static UniqueSet *levels = nullptr;
  if (!levels) levels = new (std::nothrow) UniqueSet(NLITS);
  if (!levels) panic("Memory Allocation Failure #42\n");
  usClear(levels);
  SearchDAG(reason, levels);
  *count = levels->count;
  return levels->items;
}

uint64_t nogoodLevels(const NoGood *n) {
  uint64_t m = 0;
  for (int w = 0; w < n->size; w++) {
    uint32_t word = n->bits[w];
    if (!word) continue;
    if (w >= 2 || (w == 1 && (word >> 31))) {
      // a level from 63 up; the levels below 63 are still exact
      m |= LV_DEEP;
      if (w == 1) m |= (uint64_t)(word & 0x7fffffffu) << 32;
    } else {
      m |= (uint64_t)word << (32 * w);
    }
  }
  return m & ~1ull; // bit 0: a root fact, no decision
}

void printConflict(DAG *d) {
  if (!levelbuf) levelbuf = new (std::nothrow) UniqueSet(NLITS);
  if (!levelbuf) panic("Memory Allocation Failure #12\n");
  usClear(levelbuf);
  SearchDAG(d, levelbuf);
  printf("Conflict levels: ");
  levelbuf->print();
}

void NoGood::print() {
  printf("[");
  for (int L = 0; L <= level; L++)
    if ((bits[L >> 5] >> (L & 31)) & 1u) printf("%d,", L);
  printf("]\n");
}
