// Binary clause resolution: every queued binary clause (a v b) passes through
// here before it is stored. It is dropped, turned into a forced literal or a
// conflict, or stored together with every resolvent against the stored
// clauses, so the store stays closed under resolution: for stored (x v y) and
// (-y v z), (x v z) is stored too or one of its literals has been forced.
#include <cassert>

#include "driver/driver.h"
#include "inference/inference.h"
#include "theory/theory.h"

// Search form. Every forced literal, stored clause and equivalence carries a
// reason built from d and the reasons of the stored clauses it used; the
// hash table is read only after the bit of a clause has been seen set.
void resolvebcls(bcls *r) {
  int a = r->lit1, b = r->lit2;
  DAG *d = r->dag;
  bclsResolved++;
  freeBcls(r);
  Lit *A = &THELITS[a], *B = &THELITS[b];
  if (A->value == LIT_FALSE && B->value == LIT_FALSE) {
    setContradiction(neg(A)->dagnode, andDAG(neg(B)->dagnode, d));
    return;
  }
  if (A->value == LIT_TRUE || B->value == LIT_TRUE) return;
  if (haveBclause(a, b)) return;
  if (A->value == LIT_FALSE) {
    pushupstack(b, andDAG(neg(A)->dagnode, d));
    return;
  }
  if (haveBclause(a ^ 1, b)) {
    pushupstack(b, andDAG(d, findBclauseDAG(a ^ 1, b)));
    return;
  }
  if (B->value == LIT_FALSE) {
    pushupstack(a, andDAG(neg(B)->dagnode, d));
    return;
  }
  if (haveBclause(a, b ^ 1)) {
    pushupstack(a, andDAG(d, findBclauseDAG(a, b ^ 1)));
    return;
  }
  // X runs over a and every literal a implies, Y over b and every literal b
  // implies; (X v Y) follows from (a v b). The first pair is (a, b) itself,
  // which the quick decisions leave to be stored. Forced literals are only
  // queued, so neither list changes under the walks.
  for (BinLitCls *p = &neg(A)->bclauses; p->next; p = p->next) {
    Lit *X = p->lit;
    int x = X->index;
    for (BinLitCls *q = &neg(B)->bclauses; q->next; q = q->next) {
      Lit *Y = q->lit;
      int y = Y->index;
      if (x == y) {
        // the reason is made only where it is used: one AND node per pair
        // would otherwise be spent on every pair the walk visits
        pushupstack(x, andDAG(d, andDAG(p->dag, q->dag)));
        break;
      }
      if (haveBclause(x, y ^ 1)) {
        pushupstack(
            x, andDAG(d, andDAG(p->dag,
                                andDAG(q->dag, findBclauseDAG(x, y ^ 1)))));
        break;
      }
      if (haveBclause(x ^ 1, y)) {
        pushupstack(
            y, andDAG(d, andDAG(p->dag,
                                andDAG(q->dag, findBclauseDAG(x ^ 1, y)))));
      } else if (!haveBclause(x, y)) {
        addBclause(X, Y, andDAG(d, andDAG(p->dag, q->dag)));
        if (DOHYP) pushclschkstack(x, y); // differs: hits only under DOHYP
      }
      if (CONTRADICTION.flag) return;
    }
  }
  // (a v b) and (-a v -b) make a equivalent to -b. Every literal X that a
  // implies and that implies a is collected before the first merge, because
  // the merges take entries off the list the collection walks.
  if (!DOEQS || A->value != LIT_UNASSIGNED)
    return; // differs: DOEQS, upstack not looked at
  if (!haveBclause(a ^ 1, b ^ 1)) return;
  int neq = 0;
  for (BinLitCls *p = neg(A)->bclauses.next; p->next; p = p->next) {
    int x = p->lit->index;
    if (!haveBclause(a, x ^ 1)) continue; // differs: X implies a directly
    assert(neq < NLITS / 2);              // one literal per variable at most
    if (neq >= NLITS / 2) break;
    eqbuf[neq].lit = p->lit;
    eqbuf[neq].dagIn = findBclauseDAG(a, x ^ 1); // differs: reasons kept
    eqbuf[neq].dagOut = p->dag;
    neq++;
  }
  for (int k = 0; k < neq; k++) {
    eqsfound++;
    makeeq(eqbuf[k].lit, A, eqbuf[k].dagIn);
    makeeq(neg(eqbuf[k].lit), neg(A), eqbuf[k].dagOut);
  }
}

// Preprocessing form: the same decisions in the same order, no undo, every
// reason &dagTrue.
void resolvebclsNoUndo(bcls *r) {
  int a = r->lit1, b = r->lit2;
  bclsResolved++;
  freeBcls(r);
  Lit *A = &THELITS[a], *B = &THELITS[b];
  if (A->value == LIT_FALSE && B->value == LIT_FALSE) {
    setContradiction(&dagTrue, &dagTrue);
    return;
  }
  if (A->value == LIT_TRUE || B->value == LIT_TRUE) return;
  if (haveBclause(a, b)) return;
  if (A->value == LIT_FALSE) {
    pushupstackNoUndo(b);
    return;
  }
  if (haveBclause(a ^ 1, b)) {
    pushupstackNoUndo(b);
    return;
  }
  if (B->value == LIT_FALSE) {
    pushupstackNoUndo(a);
    return;
  }
  if (haveBclause(a, b ^ 1)) {
    pushupstackNoUndo(a);
    return;
  }
  for (BinLitCls *p = &neg(A)->bclauses; p->next; p = p->next) {
    Lit *X = p->lit;
    int x = X->index;
    for (BinLitCls *q = &neg(B)->bclauses; q->next; q = q->next) {
      Lit *Y = q->lit;
      int y = Y->index;
      if (x == y) {
        pushupstackNoUndo(x);
        break;
      }
      if (haveBclause(x, y ^ 1)) {
        pushupstackNoUndo(x);
        break;
      }
      if (haveBclause(x ^ 1, y)) {
        pushupstackNoUndo(y);
      } else if (!haveBclause(x, y)) {
        addBclauseNoUndo(X, Y);
        pushclschkstack(x, y); // differs: hits always looked for
      }
      if (CONTRADICTION.flag) return;
    }
  }
  if (A->value != LIT_UNASSIGNED || upstack->in[a])
    return; // differs: a not queued
  if (!haveBclause(a ^ 1, b ^ 1)) return;
  int neq = 0;
  for (BinLitCls *p = neg(A)->bclauses.next; p->next; p = p->next) {
    int x = p->lit->index;
    if (!haveBclause(b ^ 1, x ^ 1)) continue; // differs: X implies -b
    assert(neq < NLITS / 2);
    if (neq >= NLITS / 2) break;
    eqbuf[neq].lit = p->lit;
    neq++;
  }
  for (int k = 0; k < neq; k++) {
    eqsfound++;
    makeeqNoUndo(eqbuf[k].lit, A);
    makeeqNoUndo(neg(eqbuf[k].lit), neg(A));
  }
}
