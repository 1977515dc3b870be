// Binary clause resolution: every queued binary clause (a v b) passes through
// here before it is stored. It is dropped, turned into a forced literal or a
// conflict, or stored together with every resolvent against the stored
// clauses, so the store stays closed under resolution: for stored (x v y) and
// (-y v z), (x v z) is stored too or one of its literals has been forced.
#include <cassert>
#include <cstdlib>

#include "driver/base.h"
#include "inference/inference.h"
#include "theory/theory.h"

// Every forced literal, stored clause and equivalence of the search form
// carries a reason built from d and the reasons of the stored clauses it
// used (the hash table is read only after the bit of a clause has been seen
// set); the preprocessing form builds none.

// The cheap cases, settled by the values and the bit matrix alone: a
// conflict, a clause satisfied or already stored, or a unit through a false
// literal or a stored clause. True when (a v b) needs nothing more.
template <bool Search>
static inline bool settledQuickly(Lit *A, Lit *B, DAG *d) {
  int a = A->index, b = B->index;
  if (A->value == LIT_FALSE && B->value == LIT_FALSE) {
    setContradiction(Search ? neg(A)->dagnode : &dagTrue,
                     Search ? andDAG(neg(B)->dagnode, d) : &dagTrue);
    return true;
  }
  if (A->value == LIT_TRUE || B->value == LIT_TRUE) return true;
  if (haveBclause(a, b)) return true;
  if (A->value == LIT_FALSE) {
    pushupstackUnitAs<Search>(b,
                              Search ? andDAG(neg(A)->dagnode, d) : &dagTrue);
    return true;
  }
  if (haveBclause(a ^ 1, b)) {
    pushupstackAs<Search>(b, Search ? andDAG(d, findBclauseDAG(a ^ 1, b))
                                    : &dagTrue);
    return true;
  }
  if (B->value == LIT_FALSE) {
    pushupstackUnitAs<Search>(a,
                              Search ? andDAG(neg(B)->dagnode, d) : &dagTrue);
    return true;
  }
  if (haveBclause(a, b ^ 1)) {
    pushupstackAs<Search>(a, Search ? andDAG(d, findBclauseDAG(a, b ^ 1))
                                    : &dagTrue);
    return true;
  }
  return false;
}

// The literals b implies (-b's list from its head entry, which names b), read
// once for every X of a walk: index and clause reason of each, in list order.
// Grown to the longest list met.
struct ImpliedLit {
  int y;
  DAG *dag;
};
static ImpliedLit *impliedBuf;
static uint64_t impliedSize;

static int readImplied(const Lit *N) {
  uint64_t n = 0;
  for (BinLitCls *q = (BinLitCls *)&N->bclauses; q->next; q = q->next) {
    if (n == impliedSize) {
      uint64_t size = impliedSize ? 2 * impliedSize : 1024;
      auto *grown = (ImpliedLit *)allocOrPanic(size, sizeof(ImpliedLit), 24);
      for (uint64_t k = 0; k < n; k++) grown[k] = impliedBuf[k];
      free(impliedBuf);
      impliedBuf = grown;
      impliedSize = size;
    }
    impliedBuf[n++] = {litIndex(q->lit), q->dag};
  }
  return (int)n;
}

// X runs over a and every literal a implies, Y over b and every literal b
// implies; (X v Y) follows from (a v b). The first pair is (a, b) itself,
// which the quick decisions leave to be stored. Forced literals are only
// queued, and no clause stored here has -b as a literal (a pair with X = -b
// is known already, through (-b v Y)), so -b's list does not change under
// the walks and is read once (a change would show in its numBcls). A reason is
// made only where it is used: one AND node per pair would otherwise be spent on
// every pair the walk visits. False when the walk stopped at a conflict; one
// raised by a pair that ends its inner walk is seen only after the next pair
// (after the last pair, not at all). A stop request ends the walk before the
// next X (a product of two lists of thousands takes seconds).
template <bool Search, bool Matrix>
static inline bool storeResolvents(Lit *A, Lit *B, DAG *d) {
  Lit *NB = neg(B);
  int ny = readImplied(NB);
  for (BinLitCls *p = &neg(A)->bclauses; p->next; p = p->next) {
    if (STOP_REQUESTED) return false;
    // read again should the list have grown after all (only a clause
    // stored twice makes an entry whose bit is clear)
    if (NB->numBcls != ny) ny = readImplied(NB);
    const ImpliedLit *ys = impliedBuf;
    Lit *X = p->lit;
    int x = litIndex(X);
    // matrix mode: the rows of x and -x; bits y and y ^ 1 share a word
    const uint32_t *rowX = nullptr, *rowNX = nullptr;
    if constexpr (Matrix) {
      rowX = bitMatrix + ((uint64_t)x << bitRowShift);
      rowNX = bitMatrix + ((uint64_t)(x ^ 1) << bitRowShift);
    }
    for (int k = 0; k < ny; k++) {
      int y = ys[k].y;
      if (x == y) {
        pushupstackAs<Search>(x, Search ? andDAG(d, andDAG(p->dag, ys[k].dag))
                                        : &dagTrue);
        break;
      }
      uint32_t wx = 0; // matrix mode: x's word holding y and y ^ 1
      if constexpr (Matrix) wx = rowX[y >> 5];
      if (Matrix ? (wx >> ((y ^ 1) & 31)) & 1u : haveBclause(x, y ^ 1)) {
        pushupstackAs<Search>(
            x, Search
                   ? andDAG(d, andDAG(p->dag, andDAG(ys[k].dag,
                                                     findBclauseDAG(x, y ^ 1))))
                   : &dagTrue);
        break;
      }
      if (Matrix ? (rowNX[y >> 5] >> (y & 31)) & 1u : haveBclause(x ^ 1, y)) {
        pushupstackAs<Search>(
            y, Search
                   ? andDAG(d, andDAG(p->dag, andDAG(ys[k].dag,
                                                     findBclauseDAG(x ^ 1, y))))
                   : &dagTrue);
      } else if (!(Matrix ? (wx >> (y & 31)) & 1u : haveBclause(x, y))) {
        DAG *rd = Search ? andDAG(d, andDAG(p->dag, ys[k].dag)) : &dagTrue;
        // no lemma: (a v b) and the two implications propagate it both ways
        if constexpr (Search)
          addBclause(X, &THELITS[y], rd);
        else
          addBclauseNoUndo(X, &THELITS[y]);
        if (!Search || DOHYP) pushclschkstack(x, y); // search: under DOHYP
      }
      if (CONTRADICTION.flag) return false;
    }
  }
  return true;
}

// (a v b) and (-a v -b) make a equivalent to -b. Every literal X that a
// implies and that implies a is collected before the first merge, because
// the merges take entries off the list the collection walks.
template <bool Search> static inline void mergeEquivalents(Lit *A, int b) {
  int a = A->index;
  if constexpr (Search) {
    if (!DOEQS || A->value != LIT_UNASSIGNED) return; // upstack not looked at
  } else {
    if (A->value != LIT_UNASSIGNED || upstack->in[a]) return; // a not queued
  }
  if (!haveBclause(a ^ 1, b ^ 1)) return;
  int neq = 0;
  for (BinLitCls *p = neg(A)->bclauses.next; p->next; p = p->next) {
    int x = p->lit->index;
    // search form: X implies a directly; preprocessing: X implies -b
    if (!haveBclause(Search ? a : b ^ 1, x ^ 1)) continue;
    assert(neq < NLITS / 2); // one literal per variable at most
    if (neq >= NLITS / 2) break;
    eqbuf[neq].lit = p->lit;
    if constexpr (Search) { // search form: the reasons are kept
      eqbuf[neq].dagIn = findBclauseDAG(a, x ^ 1);
      eqbuf[neq].dagOut = p->dag;
    }
    neq++;
  }
  for (int k = 0; k < neq; k++) {
    eqsfound++;
    if constexpr (Search) {
      makeeq(eqbuf[k].lit, A, eqbuf[k].dagIn);
      makeeq(neg(eqbuf[k].lit), neg(A), eqbuf[k].dagOut);
    } else {
      makeeqNoUndo(eqbuf[k].lit, A);
      makeeqNoUndo(neg(eqbuf[k].lit), neg(A));
    }
  }
}

template <bool Search> static void resolvebclsBody(bcls *r) {
  Lit *A = &THELITS[r->lit1], *B = &THELITS[r->lit2];
  DAG *d = Search ? r->dag : &dagTrue;
  bclsResolved++;
  freeBcls(r);
  assert(A->eq == A && B->eq == B); // the loop hands over representatives
  if (settledQuickly<Search>(A, B, d)) return;
  if (!(bitMatrix ? storeResolvents<Search, true>(A, B, d)
                  : storeResolvents<Search, false>(A, B, d)))
    return;
  mergeEquivalents<Search>(A, B->index);
}

void resolvebcls(bcls *r) { resolvebclsBody<true>(r); }
void resolvebclsNoUndo(bcls *r) { resolvebclsBody<false>(r); }
