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

// How a new mark (X v y) keeps its reason d: true when d goes into the pair
// table as a clause's would (a reason is still held for the pair, a left-over
// duplicate whose bit was cleared, or d is null), and then the mark's record
// holds none. Reports what addBclause reports. maybeHeld false: no duplicate
// was ever stored and the bit is clear, so no reason can be held.
static inline bool markReasonToTable(const Lit *X, int y, DAG *d,
                                     bool maybeHeld) {
  bool hashed =
      (__builtin_expect(maybeHeld, 0) && reportDuplicateBclause(X, y)) || !d;
  if (d && d->type == DAG_PURE) printf("Pure forcing binary clause!\n");
  return hashed;
}

// The record of a new mark (x v y), its bit set both ways.
static inline void pushLookMark(int x, int y, DAG *dag) {
  if (__builtin_expect(numLookMarks == lookMarksSize, 0)) GrowLookMarkStack();
  LookMark *m = &lookMarks[numLookMarks++];
  m->lit1 = x;
  m->lit2 = y;
  m->dag = dag;
  m->word1 = nullptr;
}

// Assumes A false, so every partner Q on A's binary list (its complement
// first, through the tautology entry) is true. Each 3-clause holding some
// R = not Q, not satisfied by a true partner, reduces to a pair (X v Y);
// with e's reason it gives (A v X v Y), which is marked and resolved against
// the store. Marks of this side count as known pairs, so a pair is processed
// once and two reduced pairs can resolve with each other.
//
// With the bit matrix, the side reads the four pairs of the variables of X
// and Y in the row of the literal whose variable is the larger, u (of two
// literals of different variables, the larger index): u's row and u^1's, at
// the other literal v's word, hold all four bits; u^1's row is u's with the
// row-length bit of the word index flipped. A mark sets only the bit that
// reading finds, so a mark costs one bit. The rest of the store reads either
// orientation, so before anything else looks at the store (a reason lookup,
// a queueing), every mark made so far gets its other bit as well
// (completeMarks); unmarking clears what was set. Marking changes no bit that
// the same clause reads after it. The mark stack's top is kept in locals and
// written back before such calls.
static int completedMarks; // marks below this index have both bits

static void completeMarks(int nm) {
  for (int k = completedMarks; k < nm; k++) {
    LookMark *m = &lookMarks[k];
    if (m->word1) {
      setBclauseBit(m->lit1, m->lit2);
      m->word1 = nullptr;
    }
  }
  completedMarks = nm;
}

// Most sides queue nothing. Such a side is first run with bare marks: the
// same bit as the marking side sets, recorded by its word alone, so that
// the side reads, skips and makes reasons exactly as the marking side does.
// It gives up at the first pair that would queue, print or keep a reason in
// the pair table: its bits are cleared, the reasons it made taken back
// (nothing holds them), and the marking side runs from the start. True when
// the side is done; its bare marks stay until unmarkBclauses (nothing looks
// up a mark's reason in between).
struct BareMark {
  uint32_t at;   // word of the bit matrix (it has about NLITS^2 / 32 words)
  uint32_t keep; // its bits but the mark's
};
static BareMark *bareMarks;
static uint64_t bareMarksSize;
int numBareMarks;

int lookMarkCount() { return numLookMarks + numBareMarks; }

// Doubles the bare-mark stack (first use: 20 records a literal); returns
// where the next record goes.
__attribute__((noinline, cold)) static BareMark *growBareMarks(BareMark *top) {
  const uint64_t n = bareMarksSize ? 2 * bareMarksSize
                                   : 20 * (uint64_t)(NLITS > 0 ? NLITS : 1);
  BareMark *bigger = (BareMark *)allocOrPanic(n, sizeof(BareMark), 25);
  const size_t used = (size_t)(top - bareMarks);
  if (used) memcpy(bigger, bareMarks, used * sizeof *bigger);
  free(bareMarks);
  bareMarks = bigger;
  bareMarksSize = n;
  return bigger + used;
}

// X and Y of a 3-clause C met on R's list (R's entry skip): the first and
// the last of C's entries other than R's, in list order (C's three entries
// read at once).
[[gnu::always_inline]] static inline void
otherTwo(const Clause *C, const ClsLit *skip, Lit *&X, Lit *&Y) {
  const ClsLit *c1 = C->lits.next, *c2 = c1->next, *c3 = c2->next;
  assert(c3->next && !c3->next->next);
  if (c1 == skip) {
    X = c2->lit;
    Y = c3->lit;
  } else {
    X = c1->lit;
    Y = c3 == skip ? c2->lit : c3->lit;
  }
}

// Calls pair(C, X, Y) for every 3-clause C on R's list that the side has
// not found satisfied (stamp[C->num] is not epoch), X and Y its literals
// other than R; each call says whether the walk goes on. False when one
// stopped it.
template <class F>
[[gnu::always_inline]] static inline bool
forReducedPairs(const Lit *R, const uint32_t *stamp, uint32_t epoch, F pair) {
  for (LitCls *lc = R->nclauses.next; lc->next; lc = lc->next) {
    Clause *C = lc->clause;
    if (C->len != 3 || stamp[C->num] == epoch) continue;
    Lit *X, *Y;
    otherTwo(C, lc->clslit, X, Y);
    if (!pair(C, X, Y)) return false;
  }
  return true;
}

// The clauses of R = not Q for one entry (A v Q) of reason edag; false when
// the side gives up. TrueEdge: edag is dagTrue (the tautology entry, or a
// clause of preprocessing), so a pair's reason is its clause's.
template <bool TrueEdge>
[[gnu::always_inline]] static inline bool
quietClausesOf(const Lit *R, DAG *edag, BareMark *&top, BareMark *&end) {
  uint32_t *const bm = bitMatrix;
  const int sh = bitRowShift;
  const uint64_t rw = (uint64_t)1 << sh;
  return forReducedPairs(R, satStamp, satEpoch, [&](Clause *C, Lit *X, Lit *Y) {
    const int x = X->index, y = Y->index;
    const int u = x > y ? x : y, v = x > y ? y : x;
    const uint64_t at = ((uint64_t)u << sh) + (uint64_t)(v >> 5);
    const uint32_t wu = bm[at], bitV = 1u << (v & 31);
    if (wu & bitV) return true;
    const uint32_t both = 3u << (v & 30), bitNotV = both ^ bitV;
    const uint32_t wnu = bm[at ^ rw];
    DAG *const d = TrueEdge ? C->dag : andDAG(edag, C->dag);
    if (__builtin_expect(!d || d->type == DAG_PURE, 0)) return false;
    if (__builtin_expect(top == end, 0)) {
      top = growBareMarks(top);
      end = bareMarks + bareMarksSize;
    }
    bm[at] = wu | bitV;
    *top++ = {(uint32_t)at, ~bitV};
    // (not X v not Y) stops; (not X v Y) or (X v not Y) queues
    if (!(wnu & bitNotV) && ((wnu & bitV) || (wu & bitNotV))) return false;
    return true;
  });
}

static bool lookaheadSideQuiet(Lit *A) {
  DAG *const dagTop = topDAGStack;
  BareMark *top = bareMarks, *end = bareMarks + bareMarksSize;
  for (BinLitCls *e = &A->bclauses; e->next; e = e->next) {
    const Lit *R = neg(e->lit);
    DAG *const edag = e->dag;
    if (edag == &dagTrue ? !quietClausesOf<true>(R, edag, top, end)
                         : !quietClausesOf<false>(R, edag, top, end)) {
      uint32_t *const bm = bitMatrix;
      for (BareMark *mk = bareMarks; top != mk;) {
        --top;
        bm[top->at] &= top->keep;
      }
      topDAGStack = dagTop; // the reasons made here are unread
      return false;
    }
  }
  numBareMarks = (int)(top - bareMarks);
  return true;
}

template <bool Matrix> static void lookaheadSideBody(Lit *A) {
  const uint32_t *stamp = satStamp;
  const uint32_t epoch = satEpoch;
  uint32_t *const bm = bitMatrix;
  const int sh = bitRowShift;
  const uint64_t rw = (uint64_t)1 << sh; // words a row
  const int a = A->index;
  int nm = numLookMarks;
  completedMarks = nm;
  LookMark *marks = lookMarks;
  for (BinLitCls *e = &A->bclauses; e->next; e = e->next) {
    Lit *R = neg(e->lit);
    DAG *const edag = e->dag;
    forReducedPairs(R, stamp, epoch, [&](Clause *C, Lit *X, Lit *Y) {
      const int x = X->index, y = Y->index;
      // Matrix: the pairs (x, y), (x, y^1), (x^1, y), (x^1, y^1) are bits
      // of wu and wnu.
      uint32_t *pu = nullptr, wu = 0, wnu = 0, bitV = 0, bitNotV = 0;
      if constexpr (Matrix) {
        const int u = x > y ? x : y, v = x > y ? y : x;
        bitV = 1u << (v & 31);
        bitNotV = 1u << ((v ^ 1) & 31);
        const uint64_t at = ((uint64_t)u << sh) + (uint64_t)(v >> 5);
        pu = bm + at;
        wu = *pu;
        if (wu & bitV) return true;
        wnu = bm[at ^ rw];
      } else {
        if (haveBclause(x, y)) return true;
      }
      // the mark, as markBclause makes it (the bit is clear, so only a
      // reason left by a duplicate can be held)
      DAG *const d = andDAG(edag, C->dag);
      bool hashed = markReasonToTable(X, y, d, duplicateBclauseSeen);
      DAG *markDag = d;
      if (__builtin_expect(hashed, 0)) {
        setBclauseBit(x, y);
        storeBclauseReason(x, y, d);
        markDag = &markHashed;
      } else if constexpr (Matrix) {
        *pu = wu | bitV;
      } else {
        setBclauseBit(x, y);
      }
      if (__builtin_expect(nm == lookMarksSize, 0)) {
        numLookMarks = nm;
        GrowLookMarkStack();
        marks = lookMarks;
      }
      LookMark *m = &marks[nm++];
      m->lit1 = x;
      m->lit2 = y;
      m->dag = markDag;
      m->word1 = nullptr;
      if constexpr (Matrix) {
        if (!hashed) {
          m->word1 = pu;
          m->keep1 = ~bitV;
        }
      }
      // the reduced clause against the store
      int forced = -1; // the literal that holds under the assumption
      if constexpr (Matrix) {
        // u = x: (x^1, y^1) in wnu at v^1, (x^1, y) in wnu at v, (x, y^1)
        // in wu at v^1; u = y: (x^1, y^1) in wnu at v^1, (x^1, y) in wu at
        // v^1, (x, y^1) in wnu at v
        if (wnu & bitNotV) return true; // X and not Y equivalent
        const bool ux = x > y;
        const bool notXY = ux ? (wnu & bitV) : (wu & bitNotV);
        const bool xNotY = ux ? (wu & bitNotV) : (wnu & bitV);
        if (notXY)
          forced = y;
        else if (xNotY)
          forced = x;
      } else {
        if (haveBclause(x ^ 1, y ^ 1)) return true;
        if (haveBclause(x ^ 1, y))
          forced = y;
        else if (haveBclause(x, y ^ 1))
          forced = x;
      }
      if (forced < 0) return true;
      numLookMarks = nm;
      if constexpr (Matrix) completeMarks(nm);
      DAG *other =
          forced == y ? findBclauseDAG(x ^ 1, y) : findBclauseDAG(x, y ^ 1);
      pushbclsstack(a, forced, andDAG(d, other));
      return true;
    });
  }
  numLookMarks = nm;
}

void lookaheadSide(Lit *A) {
  assert(numLookMarks == 0 && numBareMarks == 0); // the last side's are gone
  markSatisfiedClauses(A);
  if (!bitMatrix)
    lookaheadSideBody<false>(A);
  else if (duplicateBclauseSeen || !lookaheadSideQuiet(A))
    lookaheadSideBody<true>(A);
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
  int x = X->index, y = Y->index;
  bool hashed = markReasonToTable(X, y, d, true);
  setBclauseBit(x, y);
  if (hashed) storeBclauseReason(x, y, d);
  pushLookMark(x, y, hashed ? &markHashed : d);
}

DAG *markedBclauseDAG(int a, int b) {
  for (int k = numLookMarks - 1; k >= 0; k--) {
    LookMark *m = &lookMarks[k];
    if (m->dag != &markHashed &&
        ((m->lit1 == a && m->lit2 == b) || (m->lit1 == b && m->lit2 == a)))
      return m->dag;
  }
  return nullptr;
}

// Newest mark first, exactly as the undo of a new binary clause removes its
// bit and reason. A mark was only ever made on a clear bit, so clearing it
// cannot hide a real clause.
void unmarkBclauses() {
  uint32_t *const bm = bitMatrix;
  for (BareMark *m = bareMarks + numBareMarks; m != bareMarks;) {
    --m;
    bm[m->at] &= m->keep;
  }
  numBareMarks = 0;
  for (LookMark *m = lookMarks + numLookMarks; m != lookMarks;) {
    --m;
    if (m->word1) { // one bit: a side's mark with the bit matrix
      *m->word1 &= m->keep1;
    } else if (__builtin_expect(m->dag == &markHashed, 0)) {
      removeBclause(m->lit1, m->lit2);
    } else {
      clearBclauseBit(m->lit1, m->lit2);
    }
  }
  numLookMarks = 0;
}
