// Reason DAG: nodes are handed out from one pre-linked chain by the cursor
// topDAGStack, so releasing every node of a search level is one pointer store
// (the level marker saves and restores the cursor). The chain only ever grows
// at its end, and a node's next link never changes once it is in the chain.
// Also the conflict record, which holds the two clashing reasons.
#include <climits>
#include <cstdint>

#include "driver/base.h"
#include "theory/theory.h"

DAG dagTrue = {DAG_ROOT, 0, 0, 0, 0, {nullptr}, {nullptr}, nullptr};
DAG DAGStack = {DAG_ROOT, 0, 0, 0, 0, {nullptr}, {nullptr}, nullptr};
DAG *topDAGStack = &DAGStack;
int DAGALLOCFACTOR = 32;
Contradiction CONTRADICTION;

// Called when the cursor sits on the last node of the chain; the chunk goes
// in right after the cursor, ahead of anything already behind it, so no node
// is lost either way. Chunks double in size; the factor stops doubling before
// it could overflow.
void GrowDAGStack() {
  uint64_t n = (uint64_t)DAGALLOCFACTOR * (uint64_t)(NLITS > 0 ? NLITS : 0);
  if (n == 0) n = 1;
  DAG *chunk = (DAG *)allocOrPanic(n, sizeof(DAG), 7);
  for (uint64_t i = 0; i < n; i++)
    chunk[i] = {DAG_AND, 0, 1, 0, 0, {nullptr}, {nullptr}, &chunk[i + 1]};
  chunk[n - 1].next = topDAGStack->next;
  topDAGStack->next = chunk;
  if (DAGALLOCFACTOR <= INT_MAX / 2) DAGALLOCFACTOR *= 2;
}

DAG *newDAGNode() {
  DAG *n = topDAGStack;
  if (!n->next) GrowDAGStack();
  topDAGStack = n->next;
  return n;
}

// The two highest levels >= 1 that a child rests on, and whether a walk must
// look at it instead. Decisions and root facts say it themselves; a pure
// literal is always walked (the walk reports it); an unknown type is walked
// too, so that the walk meets it and stops the run.
static inline void childLevels(const DAG *c, int *top, int *second,
                               uint8_t *walk) {
  *top = 0;
  *second = 0;
  *walk = 0;
  if (!c) return;
  if (c->type == DAG_AND || c->type == DAG_NOGOOD) {
    *top = c->top;
    *second = c->second;
    *walk = c->walk;
  } else if (c->type == DAG_DECISION) {
    if (c->right.level >= 1) *top = (int)c->right.level;
  } else if (c->type != DAG_ROOT) {
    *walk = 1;
  }
}

// dagTrue is dropped and x AND x is x; otherwise a fresh node with x on the
// left. No sharing of equal nodes is attempted. The new node's two highest
// levels are the two highest of its children's (each child's second is below
// its top, so the union's top two are among those four).
DAG *andDAG(DAG *x, DAG *y) {
  if (x == &dagTrue) return y;
  if (y == &dagTrue || x == y) return x;
  int xt, xs, yt, ys;
  uint8_t xw, yw;
  childLevels(x, &xt, &xs, &xw);
  childLevels(y, &yt, &ys, &yw);
  DAG *d = newDAGNode();
  d->type = DAG_AND;
  d->mark = 0;
  d->walk = xw | yw;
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
  return d;
}

// A later conflict replaces the reasons of an earlier one.
// Its node is rewritten in place, so it never stands for fixed levels.
void setContradiction(DAG *x, DAG *y) {
  CONTRADICTION.flag = 1;
  CONTRADICTION.dag.walk = 1;
  CONTRADICTION.dag.left.dag = x;
  CONTRADICTION.dag.right.dag = y;
}
