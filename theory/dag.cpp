// Reason DAG: nodes are handed out from one pre-linked chain by the cursor
// topDAGStack, so releasing every node of a search level is one pointer store
// (the level marker saves and restores the cursor). The chain only ever grows
// at its end, and a node's next link never changes once it is in the chain.
// Also the conflict record, which holds the two clashing reasons.
#include <cassert>
#include <climits>
#include <cstdint>

#include "driver/base.h"
#include "theory/theory.h"

DAG dagTrue = {DAG_ROOT, 0, 0, 0, 0, {nullptr}, {nullptr}, nullptr, 0, -1};
DAG DAGStack = {DAG_ROOT, 0, 0, 0, 0, {nullptr}, {nullptr}, nullptr, 0, -1};
DAG *topDAGStack = &DAGStack;
int DAGALLOCFACTOR = 32;
Contradiction CONTRADICTION;

// The chunk being linked. A chunk of DAGALLOCFACTOR * NLITS nodes, but
// never more than DAGCHUNKCAP, is reserved at once; its nodes join the chain
// a batch at a time as the cursor reaches the end, so a run touches only the
// memory of the nodes it has used (a chunk for a million variables was
// gigabytes, linked whole in seconds that no stop request could cut short,
// and reserved even by a run that needed a few nodes). Nodes are handed out
// in the chunks' array order, as if each had been linked whole.
static FreshBlock<DAG> dagFresh;
static const uint64_t DAGCHUNKCAP = 1u << 22;

// Called when the cursor sits on the last node of the chain; the batch goes
// in right after the cursor, ahead of anything already behind it, so no
// node is lost either way. Chunks double in size; the factor stops doubling
// before it could overflow. Kept out of line: the callers' fast path stays
// lean.
__attribute__((noinline, cold)) void GrowDAGStack() {
  uint64_t size = (uint64_t)DAGALLOCFACTOR * (uint64_t)(NLITS > 0 ? NLITS : 0);
  if (size == 0) size = 1;
  if (size > DAGCHUNKCAP) size = DAGCHUNKCAP;
  if (freshBlockUsedUp(dagFresh) && DAGALLOCFACTOR <= INT_MAX / 2)
    DAGALLOCFACTOR *= 2;
  uint64_t n;
  DAG *batch = takeFreshBatch(&dagFresh, size, DAGLINKBATCH, 7, &n);
  for (uint64_t i = 0; i < n; i++)
    batch[i] = {DAG_AND,       0, 1, 0, 0, {nullptr}, {nullptr},
                &batch[i + 1], 0, -1};
  batch[n - 1].next = topDAGStack->next;
  topDAGStack->next = batch;
  assert(n > 0 && topDAGStack->next);
}

DAG *newDAGNode() {
  DAG *n = topDAGStack;
  if (__builtin_expect(!n->next, 0)) GrowDAGStack();
  topDAGStack = n->next;
  return n;
}

// Decision and pure nodes carry their levels from the start, like AND and
// NoGood nodes, so andDAG reads any child the same way: a decision rests on
// its own level alone (level 0 never counts), a pure literal is always walked
// (the walk reports it).
DAG *decisionDAG(int lit, int level) {
  DAG *d = newDAGNode();
  d->type = DAG_DECISION;
  d->mark = 0;
  d->walk = 0;
  d->top = level >= 1 ? level : 0;
  d->second = 0;
  d->left.lit = lit;
  d->right.level = level;
  return d;
}

DAG *pureDAG(int lit) {
  DAG *d = newDAGNode();
  d->type = DAG_PURE;
  d->mark = 0;
  d->walk = 1;
  d->top = 0;
  d->second = 0;
  d->left.lit = lit;
  d->right.level = 0;
  return d;
}

static DAG *growThenAnd(DAG *x, DAG *y);

// dagTrue is dropped and x AND x is x; otherwise a fresh node with x on the
// left. No sharing of equal nodes is attempted. The new node's two highest
// levels are the two highest of its children's (each child's second is below
// its top, so the union's top two are among those four). A null child rests
// on nothing. The chain's growth is a tail call, so that the common case
// calls nothing.
DAG *andDAG(DAG *x, DAG *y) {
  if (x == &dagTrue) return y;
  if (y == &dagTrue || x == y) return x;
  DAG *d = topDAGStack;
  if (__builtin_expect(!d->next, 0)) return growThenAnd(x, y);
  topDAGStack = d->next;
  static const DAG none = {DAG_ROOT,  0,         0,       0, 0,
                           {nullptr}, {nullptr}, nullptr, 0, -1};
  const DAG *cx = x ? x : &none, *cy = y ? y : &none;
  int xt = cx->top, xs = cx->second, yt = cy->top, ys = cy->second;
  d->type = DAG_AND;
  d->mark = 0;
  d->walk = cx->walk | cy->walk;
  if (xt > yt) {
    d->top = xt;
    d->second = xs > yt ? xs : yt;
  } else if (yt > xt) {
    d->top = yt;
    d->second = ys > xt ? ys : xt;
  } else {
    d->top = xt;
    d->second = xs > ys ? xs : ys;
  }
  d->left.dag = x;
  d->right.dag = y;
  if (PROOF) d->lv = dagLevels(x) | dagLevels(y);
  return d;
}

__attribute__((noinline, cold)) static DAG *growThenAnd(DAG *x, DAG *y) {
  GrowDAGStack();
  return andDAG(x, y);
}

// A later conflict replaces the reasons of an earlier one.
// Its node is rewritten in place, so it never stands for fixed levels.
void setContradiction(DAG *x, DAG *y) {
  CONTRADICTION.flag = 1;
  CONTRADICTION.dag.walk = 1;
  CONTRADICTION.dag.left.dag = x;
  CONTRADICTION.dag.right.dag = y;
}
