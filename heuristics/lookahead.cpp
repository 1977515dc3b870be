// Heuristic 4: a one-step binary lookahead on both sides of every active
// variable, then heuristic 2 chooses on the strengthened store. A side reads
// the literal lists and the store and writes only temporary marks (a bit and
// a record on bclsmark, without list entries or counts) plus what it queues;
// the marks are gone before anything propagates, so no other code ever sees
// one.
#include <cassert>
#include <cstdio>

#include "driver/base.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"

// The fixpoint of each side is reached before the next variable is looked
// at, so later variables see what earlier ones added. A conflict does not
// stop the pass: it stays in CONTRADICTION for DPL and every later
// propagateStacks only empties the queues.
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
    propagateStacks();
    if (isActiveLit(N)) { // the first side may have fixed or merged it
      lookaheadSide(N);
      unmarkBclauses();
      propagateStacks();
    }
  }
  return findNext2(level);
}

void markSatisfiedClauses(Lit *A) {
  usClear(sclauses);
  for (BinLitCls *e = &A->bclauses; e->next; e = e->next)
    for (LitCls *lc = e->lit->nclauses.next; lc->next; lc = lc->next)
      usAdd(sclauses, lc->clause->num);
}

// Assumes A false, so every partner Q on A's binary list (its complement
// first, through the tautology entry) is true. Each 3-clause holding some
// R = not Q, not satisfied by a true partner, reduces to a pair (X v Y);
// with e's reason it gives (A v X v Y), which is marked and resolved against
// the store. Marks of this side count as known pairs, so a pair is processed
// once and two reduced pairs can resolve with each other.
void lookaheadSide(Lit *A) {
  markSatisfiedClauses(A);
  for (BinLitCls *e = &A->bclauses; e->next; e = e->next) {
    Lit *R = neg(e->lit);
    for (LitCls *lc = R->nclauses.next; lc->next; lc = lc->next) {
      Clause *C = lc->clause;
      if (C->len != 3 || sclauses->in[C->num]) continue;
      Lit *X = nullptr, *Y = nullptr;
      for (ClsLit *cl = C->lits.next; cl->next; cl = cl->next) {
        if (cl == lc->clslit) continue;
        if (!X)
          X = cl->lit;
        else
          Y = cl->lit;
      }
      assert(X && Y);
      int x = X->index, y = Y->index;
      if (haveBclause(x, y)) continue;
      DAG *d = andDAG(e->dag, C->dag);
      markBclause(X, Y, d);
      if (haveBclause(x ^ 1, y ^ 1)) continue; // X and not Y equivalent
      if (haveBclause(x ^ 1, y))
        pushbclsstack(A->index, y, andDAG(d, findBclauseDAG(x ^ 1, y)));
      else if (haveBclause(x, y ^ 1))
        pushbclsstack(A->index, x, andDAG(d, findBclauseDAG(x, y ^ 1)));
    }
  }
  usClear(sclauses);
}

// Enters (X v Y) with reason d as a known pair: its bit, and the record on
// bclsmark that holds its reason (findBclauseDAG finds it there), without a
// pair, list entries, counts or undo. A pair whose partner is already in X's
// hash table (a left-over duplicate whose bit was cleared), or a null reason,
// goes into both hash tables as a clause would, so that findBclauseDAG meets
// the entries in the same order as always; its record holds no reason.
void markBclause(Lit *X, Lit *Y, DAG *d) {
  int x = X->index, y = Y->index;
  bool hashed = reportDuplicateBclause(X, y) || !d;
  setBclauseBit(x, y);
  if (d && d->type == DAG_PURE) printf("Pure forcing binary clause!\n");
  if (hashed) {
    insertBucket(X, y, d);
    insertBucket(Y, x, d);
  }
  bcls *r = allocBcls();
  r->lit1 = x;
  r->lit2 = y;
  r->dag = hashed ? nullptr : d;
  r->next = bclsmark;
  bclsmark = r;
}

DAG *markedBclauseDAG(int a, int b) {
  for (bcls *r = bclsmark; r; r = r->next)
    if (r->dag &&
        ((r->lit1 == a && r->lit2 == b) || (r->lit1 == b && r->lit2 == a)))
      return r->dag;
  return nullptr;
}

// Newest mark first, exactly as the undo of a new binary clause removes its
// bit and buckets. A mark was only ever made on a clear bit, so clearing it
// cannot hide a real clause.
void unmarkBclauses() {
  while (bclsmark) {
    bcls *r = bclsmark;
    clearBclauseBit(r->lit1, r->lit2);
    if (!r->dag) {
      removeBucket(&THELITS[r->lit1], r->lit2);
      removeBucket(&THELITS[r->lit2], r->lit1);
    }
    bclsmark = r->next;
    freeBcls(r);
  }
}
