// Binary clause resolution: every queued binary clause (a v b) passes through
// here before it is stored. It is dropped, turned into a forced literal or a
// conflict, or stored together with every resolvent against the stored
// clauses, so the store stays closed under resolution: for stored (x v y) and
// (-y v z), (x v z) is stored too or one of its literals has been forced.
#include <cassert>
#include <cstdlib>
#include <type_traits>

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

// The walks' literals, in list order: X over -a's list, Y over -b's, each
// from its head entry, which names a (or b) itself. The search form follows
// -a's entries and reads -b's list into a buffer with the reason of each
// entry; the preprocessing form takes the indices alone from the copies the
// clause tests keep (hits.cpp).
struct ImpliedLit {
  int y;
  DAG *dag;
};
template <bool Search>
using InnerLit = std::conditional_t<Search, ImpliedLit, int>;
static inline int innerIndex(const ImpliedLit &e) { return e.y; }
static inline int innerIndex(int e) { return e; }
static inline DAG *innerDag(const ImpliedLit &e) { return e.dag; }
static inline DAG *innerDag(int) { return &dagTrue; }

// The search form's buffer of -b's list and the preprocessing form's copy of
// -a's, each grown to the longest list met.
static ImpliedLit *impliedBuf;
static uint64_t impliedSize;
static int *outerBuf;
static uint64_t outerSize;

static uint64_t readImplied(const Lit *N) {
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
  return n;
}

// The inner walk's literals (NB's list) and, in the preprocessing form, the
// outer walk's (NA's): that form copies them out of the copies' arena, which
// a later read of NB's may move.
template <bool Search>
static inline void readWalks(const Lit *NA, const Lit *NB, const int **xs,
                             uint64_t *nx, const InnerLit<Search> **ys,
                             uint64_t *ny) {
  if constexpr (Search) {
    *ny = readImplied(NB);
    *ys = impliedBuf;
  } else {
    const int *xs0;
    copiedLists(NA, NB, &xs0, nx, ys, ny);
    if (*nx > outerSize) {
      uint64_t size = outerSize ? outerSize : 1024;
      while (size < *nx) size *= 2;
      free(outerBuf);
      outerBuf = (int *)allocOrPanic(size, sizeof(int), 24);
      outerSize = size;
    }
    for (uint64_t i = 0; i < *nx; i++) outerBuf[i] = xs0[i];
    *xs = outerBuf;
  }
}

// The inner walk's literals again, NB's list having changed.
template <bool Search>
static inline void rereadInner(const Lit *NB, const InnerLit<Search> **ys,
                               uint64_t *ny) {
  if constexpr (Search) {
    *ny = readImplied(NB);
    *ys = impliedBuf;
  } else {
    const int *unused = nullptr;
    uint64_t none = 0;
    copiedLists(NB, nullptr, ys, ny, &unused, &none);
  }
}

// Partner sets: the inner walk of one X tests its pairs against x's and -x's
// sets, in bit rows when the walk pays for them (scratch slots 0 and 1). x's
// copy gains every partner the walk adds to x's set; no other set of the two
// changes under it.

// X runs over a and every literal a implies, Y over b and every literal b
// implies; (X v Y) follows from (a v b). The first pair is (a, b) itself,
// which the quick decisions leave to be stored. Forced literals are only
// queued and new clauses enter at the front of their lists, so the entries
// of -a's list that the walk reaches are those it held at the start (the
// preprocessing form reads them once). No clause stored here has -b as a
// literal (a pair with X = -b is known already, through (-b v Y)), so -b's
// list does not change under the walks either; it is read again should it
// change after all (only a clause stored twice makes an entry whose bit is
// clear; a change shows in its numBcls). A reason is made only where it is
// used: one AND node per pair would otherwise be spent on every pair the walk
// visits. False when the walk stopped at a conflict; one raised by a pair
// that ends its inner walk is seen only after the next pair (after the last
// pair, not at all). A stop request ends the walk before the next X (a
// product of two lists of thousands takes seconds).
template <bool Search, bool Matrix>
static inline bool storeResolvents(Lit *A, Lit *B, DAG *d) {
  Lit *NB = neg(B);
  const BinLitCls *p = &neg(A)->bclauses; // search form: the outer entry
  const int *xs = nullptr;                // preprocessing: the outer copy
  const InnerLit<Search> *ys;
  uint64_t nx = 0, ny;
  readWalks<Search>(neg(A), NB, &xs, &nx, &ys, &ny);
  for (uint64_t i = 0; Search ? p->next != nullptr : i < nx; i++) {
    if (STOP_REQUESTED) return false;
    if (NB->numBcls != (int)ny) rereadInner<Search>(NB, &ys, &ny);
    Lit *X = Search ? p->lit : &THELITS[xs[i]];
    int x = Search ? litIndex(X) : xs[i];
    // search form: the reason of (-a v X), read where it is used
    auto px = [p] { return Search ? p->dag : &dagTrue; };
    // the rows of x and -x (partner sets: when it pays, else null); bits y
    // and y ^ 1 share a word
    const uint32_t *rowX = nullptr, *rowNX = nullptr;
    if constexpr (Matrix) {
      rowX = bitMatrix + ((uint64_t)x << bitRowShift);
      rowNX = bitMatrix + ((uint64_t)(x ^ 1) << bitRowShift);
    } else {
      rowX = partnerRow(&partnerSets[x], 0, ny);
      rowNX = partnerRow(&partnerSets[x ^ 1], 1, ny);
    }
    bool stopped = false; // partner sets: the walk stopped at a conflict
    for (int k = 0; k < (int)ny; k++) {
      int y = innerIndex(ys[k]);
      if (x == y) {
        pushupstackAs<Search>(
            x, Search ? andDAG(d, andDAG(px(), innerDag(ys[k]))) : &dagTrue);
        break;
      }
      uint32_t wx = 0; // with a row of x: its word holding y and y ^ 1
      if (Matrix || rowX) wx = rowX[y >> 5];
      if (Matrix || rowX ? (wx >> ((y ^ 1) & 31)) & 1u
                         : haveBclause(x, y ^ 1)) {
        pushupstackAs<Search>(
            x, Search
                   ? andDAG(d, andDAG(px(), andDAG(innerDag(ys[k]),
                                                   findBclauseDAG(x, y ^ 1))))
                   : &dagTrue);
        break;
      }
      if (Matrix || rowNX ? (rowNX[y >> 5] >> (y & 31)) & 1u
                          : haveBclause(x ^ 1, y)) {
        pushupstackAs<Search>(
            y, Search
                   ? andDAG(d, andDAG(px(), andDAG(innerDag(ys[k]),
                                                   findBclauseDAG(x ^ 1, y))))
                   : &dagTrue);
      } else if (!(Matrix ? (wx >> (y & 31)) & 1u
                   : rowX ? (wx >> (y & 31)) & 1u || (x ^ y) == 1
                          : haveBclause(x, y))) {
        // no lemma: (a v b) and the two implications propagate it both ways
        if constexpr (Search)
          addBclause(X, &THELITS[y], andDAG(d, andDAG(px(), innerDag(ys[k]))));
        else
          addBclauseNoUndo(X, &THELITS[y]);
        // partner sets: x's copy gains y as x's set did (a row in place
        // has it already)
        if constexpr (!Matrix) notePartner(rowX, 0, y);
        if (!Search || DOHYP) pushclschkstack(x, y); // search: under DOHYP
      }
      if (CONTRADICTION.flag) {
        if constexpr (Matrix) return false;
        stopped = true;
        break;
      }
    }
    if constexpr (!Matrix) {
      clearPartnerRow(&partnerSets[x], rowX, 0);
      clearPartnerRow(&partnerSets[x ^ 1], rowNX, 1);
      if (stopped) return false;
    }
    if constexpr (Search) p = p->next;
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
