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
static HitResult hitTest(int z, const Clause *C, int *miss) {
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
static DAG *hitReason(int z, const Clause *C) {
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
static void chooseCandidateLists(const Clause *C, Lit **best, Lit **second) {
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

// Clause test. litbuf is empty before and after; it keeps a candidate found
// on both lists from being tested twice. A conflict does not stop the
// passes; the propagation loop stops afterwards.
template <bool Search> static void findallhitsBody(Clause *C) {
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
    if (h == hitForced) // search form: with reasons
      pushupstackAs<Search>(z, Search ? hitReason(z, C) : &dagTrue);
    else
      pushbclsstackAs<Search>(z, m, Search ? hitReason(z, C) : &dagTrue);
  }
  if (second) {
    for (BinLitCls *p = &second->bclauses; p->next; p = p->next) {
      int z = p->lit->index, m = -1;
      if (litbuf->in[z]) continue;
      HitResult h = hitTest(z, C, &m);
      if (h == hitNone) continue;
      if (!hit) nClausesHits++;
      hit = true;
      if (h == hitForced) // search form: with reasons
        pushupstackAs<Search>(z, Search ? hitReason(z, C) : &dagTrue);
      else
        pushbclsstackAs<Search>(z, m, Search ? hitReason(z, C) : &dagTrue);
    }
  }
  usClear(litbuf);
}

void findallhits(Clause *C) { findallhitsBody<true>(C); }
void findallhitsNoUndo(Clause *C) { findallhitsBody<false>(C); }

// Binary-clause test for a newly stored (A v B). Its new implications
// -A -> B and -B -> A can complete a hit only in a clause that holds -A
// (target B) or -B (target A). A forced target ends the test: the other half
// is skipped.
template <bool Search> static void checkClauseHitsBody(Lit *A, Lit *B) {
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
    // search form: with reasons
    if (h == hitForced) {
      pushupstackAs<Search>(B->index,
                            Search ? hitReason(B->index, C) : &dagTrue);
      return;
    }
    pushbclsstackAs<Search>(B->index, m,
                            Search ? hitReason(B->index, C) : &dagTrue);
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
    // search form: with reasons
    if (h == hitForced) {
      pushupstackAs<Search>(A->index,
                            Search ? hitReason(A->index, C) : &dagTrue);
      return;
    }
    pushbclsstackAs<Search>(A->index, m,
                            Search ? hitReason(A->index, C) : &dagTrue);
  }
}

void checkClauseHits(Lit *A, Lit *B) { checkClauseHitsBody<true>(A, B); }
void checkClauseHitsNoUndo(Lit *A, Lit *B) { checkClauseHitsBody<false>(A, B); }

// The record goes back to the pool before the test.
template <bool Search> static void checkRecordHits(bcls *r) {
  Lit *A = findEqRoot(&THELITS[r->lit1]);
  Lit *B = findEqRoot(&THELITS[r->lit2]);
  freeBcls(r);
  checkClauseHitsBody<Search>(A, B);
}

void checkClauseHits(bcls *r) { checkRecordHits<true>(r); }
void checkClauseHitsNoUndo(bcls *r) { checkRecordHits<false>(r); }
