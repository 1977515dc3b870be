// Heuristic 4: a one-step binary lookahead on both sides of every active
// variable, then heuristic 2 chooses on the strengthened store. A side reads
// the literal lists and the store and writes only temporary marks (a bit and
// a record on the mark stack, without list entries or counts) plus what it
// queues; the marks are gone before anything propagates, so no other code
// ever sees one.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/base.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"

uint32_t *satStamp;
uint32_t satEpoch;
LookMark *lookMarks;
int numLookMarks;
int lookMarksSize;

// The reason of a mark whose reason went into the pair table. Only its
// address is used.
static DAG markHashed;

// Moves to a fresh epoch: no clause is satisfied any more. On wrap-around
// every stamp is reset first, so an old stamp can never match again.
void clearSatisfied() {
  if (__builtin_expect(++satEpoch == 0, 0)) {
    memset(satStamp, 0,
           (size_t)(NCLAUSES > 0 ? NCLAUSES : 0) * sizeof *satStamp);
    satEpoch = 1;
  }
}

// Doubles the mark stack (first use: 20 records a literal, like the bcls
// pool the marks once came from, and failing with its number).
__attribute__((noinline, cold)) void GrowLookMarkStack() {
  uint64_t n = lookMarksSize ? 2 * (uint64_t)lookMarksSize
                             : 20 * (uint64_t)(NLITS > 0 ? NLITS : 1);
  if (n > INT32_MAX) panic("Memory Allocation Failure #25\n");
  LookMark *bigger = (LookMark *)allocOrPanic(n, sizeof(LookMark), 25);
  if (numLookMarks)
    memcpy(bigger, lookMarks, (size_t)numLookMarks * sizeof(LookMark));
  free(lookMarks);
  lookMarks = bigger;
  lookMarksSize = (int)n;
}

// The fixpoint of each side is reached before the next variable is looked
// at, so later variables see what earlier ones added. A conflict does not
// stop the pass: it stays in CONTRADICTION for DPL and every later
// propagateStacks only empties the queues. A side that queued nothing leaves
// nothing to propagate, so the loop is not entered then.
int findNext4(int level) {
  for (int k = 0; k < NVARS && !STOP_REQUESTED; k++) {
    Lit *N = &THELITS[2 * k];
    if (!isActiveLit(N)) continue;
    if (pureLiteralStep(k, false)) {
      propagateStacks();
      continue;
    }
    lookaheadSide(neg(N));
    unmarkBclauses();
    if (!noWorkQueued()) propagateStacks();
    if (isActiveLit(N)) { // the first side may have fixed or merged it
      lookaheadSide(N);
      unmarkBclauses();
      if (!noWorkQueued()) propagateStacks();
    }
  }
  return findNext2(level);
}

void markSatisfiedClauses(Lit *A) {
  clearSatisfied();
  uint32_t *stamp = satStamp, epoch = satEpoch;
  for (BinLitCls *e = &A->bclauses; e->next; e = e->next)
    for (LitCls *lc = e->lit->nclauses.next; lc->next; lc = lc->next)
      stamp[lc->clause->num] = epoch;
}

// The reason andDAG(x, y) gives, when it gives one without making a node;
// null otherwise (then a fresh AND node it would be).
static inline bool andWithoutNode(DAG *x, DAG *y, DAG **d) {
  if (x == &dagTrue) {
    *d = y;
    return true;
  }
  if (y == &dagTrue || x == y) {
    *d = x;
    return true;
  }
  return false;
}

// A mark's reason: made on first need. A mark made with a reason that needs
// a node keeps the two operands until then, since most marks are removed
// unread; the node, once made, is the mark's for good, as if it had been
// made with the mark.
static inline DAG *markReason(LookMark *m) {
  if (!m->dag) m->dag = andDAG(m->left, m->right);
  return m->dag;
}

// The record of a new mark (x v y), its bit already set.
static inline void pushLookMark(int x, int y, DAG *left, DAG *right, DAG *dag) {
  if (__builtin_expect(numLookMarks == lookMarksSize, 0)) GrowLookMarkStack();
  LookMark *m = &lookMarks[numLookMarks++];
  m->lit1 = x;
  m->lit2 = y;
  m->left = left;
  m->right = right;
  m->dag = dag;
}

// (x v y) with the reason AND(left, right) (made or not, see markReason);
// known: that reason when andDAG makes no node for it. As markBclause.
static inline void markPair(Lit *X, int x, int y, DAG *left, DAG *right,
                            bool known, DAG *d) {
  bool hashed = reportDuplicateBclause(X, y) || (known && !d);
  setBclauseBit(x, y);
  if (known && d && d->type == DAG_PURE)
    printf("Pure forcing binary clause!\n");
  if (hashed) {
    if (!known) d = andDAG(left, right);
    storeBclauseReason(x, y, d);
    pushLookMark(x, y, left, right, &markHashed);
  } else {
    pushLookMark(x, y, left, right, known ? d : nullptr);
  }
}

// Assumes A false, so every partner Q on A's binary list (its complement
// first, through the tautology entry) is true. Each 3-clause holding some
// R = not Q, not satisfied by a true partner, reduces to a pair (X v Y);
// with e's reason it gives (A v X v Y), which is marked and resolved against
// the store. Marks of this side count as known pairs, so a pair is processed
// once and two reduced pairs can resolve with each other.
void lookaheadSide(Lit *A) {
  markSatisfiedClauses(A);
  const uint32_t *stamp = satStamp;
  const uint32_t epoch = satEpoch;
  for (BinLitCls *e = &A->bclauses; e->next; e = e->next) {
    Lit *R = neg(e->lit);
    for (LitCls *lc = R->nclauses.next; lc->next; lc = lc->next) {
      Clause *C = lc->clause;
      if (C->len != 3 || stamp[C->num] == epoch) continue;
      // X and Y: the first and the last of C's entries other than R's, in
      // list order (C's three entries read at once).
      ClsLit *c1 = C->lits.next, *c2 = c1->next, *c3 = c2->next;
      assert(c3->next && !c3->next->next);
      Lit *X, *Y;
      if (c1 == lc->clslit) {
        X = c2->lit;
        Y = c3->lit;
      } else {
        X = c1->lit;
        Y = c3 == lc->clslit ? c2->lit : c3->lit;
      }
      int x = X->index, y = Y->index;
      if (haveBclause(x, y)) continue;
      DAG *d;
      bool known = andWithoutNode(e->dag, C->dag, &d);
      markPair(X, x, y, e->dag, C->dag, known, d);
      if (haveBclause(x ^ 1, y ^ 1)) continue; // X and not Y equivalent
      if (haveBclause(x ^ 1, y)) {
        if (!known) d = markReason(&lookMarks[numLookMarks - 1]);
        DAG *other = findBclauseDAG(x ^ 1, y);
        pushbclsstack(A->index, y, andDAG(d, other));
      } else if (haveBclause(x, y ^ 1)) {
        if (!known) d = markReason(&lookMarks[numLookMarks - 1]);
        DAG *other = findBclauseDAG(x, y ^ 1);
        pushbclsstack(A->index, x, andDAG(d, other));
      }
    }
  }
  clearSatisfied();
}

// Enters (X v Y) with reason d as a known pair: its bit, and the record on
// the mark stack that holds its reason (findBclauseDAG finds it there),
// without a pair, list entries, counts or undo. A pair that still holds a
// reason (a left-over duplicate whose bit was cleared), or a null reason, has
// its reason stored in the pair table as a clause would, so that
// findBclauseDAG meets the copies in the same order as always; its record
// holds no reason.
void markBclause(Lit *X, Lit *Y, DAG *d) {
  markPair(X, X->index, Y->index, d, d, true, d);
}

DAG *markedBclauseDAG(int a, int b) {
  for (int k = numLookMarks - 1; k >= 0; k--) {
    LookMark *m = &lookMarks[k];
    if (m->dag != &markHashed &&
        ((m->lit1 == a && m->lit2 == b) || (m->lit1 == b && m->lit2 == a)))
      return markReason(m);
  }
  return nullptr;
}

// Newest mark first, exactly as the undo of a new binary clause removes its
// bit and reason. A mark was only ever made on a clear bit, so clearing it
// cannot hide a real clause.
void unmarkBclauses() {
  for (int k = numLookMarks - 1; k >= 0; k--) {
    LookMark *m = &lookMarks[k];
    if (m->dag != &markHashed)
      clearBclauseBit(m->lit1, m->lit2);
    else
      removeBclause(m->lit1, m->lit2);
  }
  numLookMarks = 0;
}
