// Hyper-resolution hits between one n-ary clause and the stored binary
// clauses: if every literal of C implies z, z is forced; if all but one
// literal m do, the binary clause (z v m) is queued. The clause test tries
// every candidate z of a clause; the binary-clause test tries only the two
// targets a newly stored (A v B) can complete. Tests are bit reads alone;
// reasons are looked up only after a success, in the search form.
#include "driver/base.h"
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

// One success of candidate z against C: forced, or (z v m) with the literal
// m that missed; with reasons in the search form.
template <bool Search>
static inline void hitFound(int z, int m, HitResult h, Clause *C) {
  if (h == hitForced) // search form: with reasons
    pushupstackAs<Search>(z, Search ? hitReason(z, C) : &dagTrue);
  else
    pushbclsstackAs<Search>(z, m, Search ? hitReason(z, C) : &dagTrue);
}

// Tests every candidate on the list headed by head against C. The first list
// enters its candidates in litbuf; the second skips those. *hit: some
// candidate of C has succeeded.
template <bool Search>
static inline void hitsOnList(Clause *C, BinLitCls *head, bool first,
                              bool *hit) {
  for (BinLitCls *p = head; p->next; p = p->next) {
    int z = p->lit->index, m = -1;
    if (first)
      usAdd(litbuf, z);
    else if (litbuf->in[z])
      continue;
    HitResult h = hitTest(z, C, &m);
    if (h == hitNone) continue;
    if (!*hit) nClausesHits++;
    *hit = true;
    hitFound<Search>(z, m, h, C);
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
  hitsOnList<Search>(C, &best->bclauses, true, &hit);
  if (second) hitsOnList<Search>(C, &second->bclauses, false, &hit);
  usClear(litbuf);
}

void findallhits(Clause *C) { findallhitsBody<true>(C); }
void findallhitsNoUndo(Clause *C) { findallhitsBody<false>(C); }

// One half of the binary-clause test: target T against every clause that
// holds F. True when T was forced, which ends the test.
template <bool Search> static inline bool hitsOfTarget(Lit *F, Lit *T) {
  litHitsChecked++;
  bool hit = false;
  for (LitCls *e = F->nclauses.next; e->next; e = e->next) {
    Clause *C = e->clause;
    int m = -1;
    clauseHitsChecked++;
    HitResult h = hitTest(T->index, C, &m);
    if (h == hitNone) continue;
    if (!hit) litHitsFound++;
    hit = true;
    clauseHitsFound++;
    hitFound<Search>(T->index, m, h, C);
    if (h == hitForced) return true;
  }
  return false;
}

// Binary-clause test for a newly stored (A v B). Its new implications
// -A -> B and -B -> A can complete a hit only in a clause that holds -A
// (target B) or -B (target A). A forced target ends the test: the other half
// is skipped.
template <bool Search> static void checkClauseHitsBody(Lit *A, Lit *B) {
  if (!isActiveLit(A) || !isActiveLit(B)) return;
  if (A->numBcls <= 1) return;
  if (hitsOfTarget<Search>(neg(A), B)) return;
  hitsOfTarget<Search>(neg(B), A);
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
