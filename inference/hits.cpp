// Hyper-resolution hits between one n-ary clause and the stored binary
// clauses: if every literal of C implies z, z is forced; if all but one
// literal m do, the binary clause (z v m) is queued. The clause test tries
// every candidate z of a clause; the binary-clause test tries only the two
// targets a newly stored (A v B) can complete. Tests are bit reads alone;
// reasons are looked up only after a success, in the search form.
#include "driver/driver.h"
#include "inference/inference.h"
#include "theory/theory.h"

// Outcome of the hit test of a candidate against a clause.
enum HitResult { hitNone, hitForced, hitBinary };

// The test shared by every form. Walks C's literals in list order: a stored
// (z v xj) rules z out; a stored (z v -xj) means xj implies z (true for
// xj = z through the tautology); any other literal is a miss, and a second
// miss rules z out. On hitBinary, *miss is the one literal that missed.
static HitResult hitTest(int z, Clause *C, int *miss) {
  int misses = 0;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    int x = c->lit->index;
    if (haveBclause(z, x)) return hitNone;
    if (haveBclause(z, x ^ 1)) continue;
    if (++misses > 1) return hitNone;
    *miss = x;
  }
  return misses == 0 ? hitForced : hitBinary;
}

// Reason of a success of z against C: C's own reason and the reason of every
// implication used, each binary clause's reason as the left operand. The
// missing literal contributes nothing.
static DAG *hitReason(int z, Clause *C) {
  DAG *R = C->dag;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    int x = c->lit->index;
    if (haveBclause(z, x ^ 1)) R = andDAG(findBclauseDAG(z, x ^ 1), R);
  }
  return R;
}

// The two complemented literals of C with the shortest binary-clause lists
// (ties keep the earlier literal). Every literal implied by all but one
// literal of C is implied by one of the two, so their lists hold every
// candidate.
static void chooseCandidateLists(Clause *C, Lit **best, Lit **second) {
  int min1 = NLITS, min2 = NLITS;
  *best = *second = nullptr;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    Lit *n = neg(c->lit);
    if (n->numBcls < min1) {
      *second = *best;
      min2 = min1;
      *best = n;
      min1 = n->numBcls;
    } else if (n->numBcls < min2) {
      *second = n;
      min2 = n->numBcls;
    }
  }
}

// Clause test, search form. litbuf is empty before and after; it keeps a
// candidate found on both lists from being tested twice. A conflict does not
// stop the passes; the propagation loop stops afterwards.
void findallhits(Clause *C) {
  if (!C->active) return;
  nClausesChecked++;
  bool hit = false;
  Lit *best, *second;
  chooseCandidateLists(C, &best, &second);
  usClear(litbuf);
  for (BinLitCls *p = &best->bclauses; p->next; p = p->next) {
    int z = p->lit->index, m = -1;
    usAdd(litbuf, z);
    HitResult h = hitTest(z, C, &m);
    if (h == hitNone) continue;
    if (!hit) nClausesHits++;
    hit = true;
    if (h == hitForced)
      pushupstack(z, hitReason(z, C)); // differs: reasons
    else
      pushbclsstack(z, m, hitReason(z, C));
  }
  if (second) {
    for (BinLitCls *p = &second->bclauses; p->next; p = p->next) {
      int z = p->lit->index, m = -1;
      if (litbuf->in[z]) continue;
      HitResult h = hitTest(z, C, &m);
      if (h == hitNone) continue;
      if (!hit) nClausesHits++;
      hit = true;
      if (h == hitForced)
        pushupstack(z, hitReason(z, C)); // differs
      else
        pushbclsstack(z, m, hitReason(z, C));
    }
  }
  usClear(litbuf);
}

// Clause test, preprocessing form: no reasons.
void findallhitsNoUndo(Clause *C) {
  if (!C->active) return;
  nClausesChecked++;
  bool hit = false;
  Lit *best, *second;
  chooseCandidateLists(C, &best, &second);
  usClear(litbuf);
  for (BinLitCls *p = &best->bclauses; p->next; p = p->next) {
    int z = p->lit->index, m = -1;
    usAdd(litbuf, z);
    HitResult h = hitTest(z, C, &m);
    if (h == hitNone) continue;
    if (!hit) nClausesHits++;
    hit = true;
    if (h == hitForced)
      pushupstackNoUndo(z);
    else
      pushbclsstackNoUndo(z, m);
  }
  if (second) {
    for (BinLitCls *p = &second->bclauses; p->next; p = p->next) {
      int z = p->lit->index, m = -1;
      if (litbuf->in[z]) continue;
      HitResult h = hitTest(z, C, &m);
      if (h == hitNone) continue;
      if (!hit) nClausesHits++;
      hit = true;
      if (h == hitForced)
        pushupstackNoUndo(z);
      else
        pushbclsstackNoUndo(z, m);
    }
  }
  usClear(litbuf);
}

// Binary-clause test, search form, for a newly stored (A v B). Its new
// implications -A -> B and -B -> A can complete a hit only in a clause that
// holds -A (target B) or -B (target A). A forced target ends the test: the
// other half is skipped.
void checkClauseHits(Lit *A, Lit *B) {
  if (!isActiveLit(A) || !isActiveLit(B)) return;
  if (A->numBcls <= 1) return;
  litHitsChecked++;
  bool hit = false;
  for (LitCls *e = neg(A)->nclauses.next; e->next; e = e->next) {
    Clause *C = e->clause;
    int m = -1;
    clauseHitsChecked++;
    HitResult h = hitTest(B->index, C, &m);
    if (h == hitNone) continue;
    if (!hit) litHitsFound++;
    hit = true;
    clauseHitsFound++;
    if (h == hitForced) {
      pushupstack(B->index, hitReason(B->index, C)); // differs: reasons
      return;
    }
    pushbclsstack(B->index, m, hitReason(B->index, C)); // differs
  }
  litHitsChecked++;
  hit = false;
  for (LitCls *e = neg(B)->nclauses.next; e->next; e = e->next) {
    Clause *C = e->clause;
    int m = -1;
    clauseHitsChecked++;
    HitResult h = hitTest(A->index, C, &m);
    if (h == hitNone) continue;
    if (!hit) litHitsFound++;
    hit = true;
    clauseHitsFound++;
    if (h == hitForced) {
      pushupstack(A->index, hitReason(A->index, C)); // differs
      return;
    }
    pushbclsstack(A->index, m, hitReason(A->index, C)); // differs
  }
}

// Binary-clause test, preprocessing form: no reasons.
void checkClauseHitsNoUndo(Lit *A, Lit *B) {
  if (!isActiveLit(A) || !isActiveLit(B)) return;
  if (A->numBcls <= 1) return;
  litHitsChecked++;
  bool hit = false;
  for (LitCls *e = neg(A)->nclauses.next; e->next; e = e->next) {
    Clause *C = e->clause;
    int m = -1;
    clauseHitsChecked++;
    HitResult h = hitTest(B->index, C, &m);
    if (h == hitNone) continue;
    if (!hit) litHitsFound++;
    hit = true;
    clauseHitsFound++;
    if (h == hitForced) {
      pushupstackNoUndo(B->index);
      return;
    }
    pushbclsstackNoUndo(B->index, m);
  }
  litHitsChecked++;
  hit = false;
  for (LitCls *e = neg(B)->nclauses.next; e->next; e = e->next) {
    Clause *C = e->clause;
    int m = -1;
    clauseHitsChecked++;
    HitResult h = hitTest(A->index, C, &m);
    if (h == hitNone) continue;
    if (!hit) litHitsFound++;
    hit = true;
    clauseHitsFound++;
    if (h == hitForced) {
      pushupstackNoUndo(A->index);
      return;
    }
    pushbclsstackNoUndo(A->index, m);
  }
}

// The search loop's entry for a record from pclschkstack: the clause is taken
// by its representatives (no reasons are needed for a test) and the record
// goes back to the pool first.
void checkClauseHits(bcls *r) {
  Lit *A = findEqRoot(&THELITS[r->lit1]);
  Lit *B = findEqRoot(&THELITS[r->lit2]);
  freeBcls(r);
  checkClauseHits(A, B);
}
