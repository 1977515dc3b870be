// Theory initialisation: builds the working theory from the input clauses
// (binary clause store, literal table, n-ary clause table), queues the unit
// and binary input clauses, propagates them without undo to a fixpoint, then
// drops n-ary clauses subsumed by a binary clause. Everything done here is
// permanent: no undo record is made. The tables are sized once; a problem
// whose tables cannot fit in the memory the run may take (what the kernel
// reports available, within the address-space limit) is refused with the
// numbered panic of the first table that would not fit, before any large
// block is touched.
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "driver/base.h"
#include "inference/inference.h"
#include "preprocess/preprocess.h"

// The sum of the input-sized tables, in the order they are taken: the
// membership bits (#2: the bit matrix of a small problem, else one empty
// partner set a literal), the pair table (#1),
// the literal table (#5), the clause table (#6). Every figure is computed in
// 64 bits, so no product can overflow.
static void checkTablesFit(uint64_t nclauses, uint64_t nbinary) {
  if (NLITS < 0) panic("Memory Allocation Failure #2\n");
  uint64_t nlits = (uint64_t)NLITS, limit = memoryLimit();
  uint64_t total = bitMatrixWords(nlits) * sizeof(uint32_t);
  if (!total) total = nlits * sizeof(PartnerSet);
  if (total > limit) panic("Memory Allocation Failure #2\n");
  total += tableSlots(nbinary) * sizeof(PairSlot);
  if (total > limit) panic("Memory Allocation Failure #1\n");
  total += nlits * sizeof(Lit);
  if (total > limit) panic("Memory Allocation Failure #5\n");
  total += nclauses * sizeof(Clause);
  if (total > limit) panic("Memory Allocation Failure #6\n");
}

static int countClauses(const CLAUSELIST *cl) {
  int n = 0;
  for (; cl; cl = cl->next) n++;
  return n;
}

// Lit i as the search first sees it: its own representative, unassigned,
// empty lists, the tautology head entry naming its complement, an empty
// and no binary clause stored but its tautology.
static void initLit(int i) {
  Lit *L = &THELITS[i];
  Lit *C = &THELITS[i ^ 1];
  L->index = i;
  L->eq = L;
  L->value = LIT_UNASSIGNED;
  L->dagnode = nullptr;
  L->eqdagnode = &dagTrue;
  L->nclauses = LitCls{&L->nclausesEnd, nullptr, nullptr, nullptr};
  L->nclausesEnd = LitCls{nullptr, &L->nclauses, nullptr, nullptr};
  L->bclauses = BinLitCls{&L->bclausesEnd, nullptr, C, &C->bclauses, &dagTrue};
  L->bclausesEnd = BinLitCls{nullptr, &L->bclauses, nullptr, nullptr, nullptr};
  L->numBcls = 1;
  L->numncls = 0;
  L->num3cls = 0;
  L->level = 0;
}

static void initClause(int c) {
  Clause *C = &THECLAUSES[c];
  C->num = c;
  C->len = 0;
  C->active = 1;
  C->lits = ClsLit{&C->litsEnd, nullptr, nullptr, nullptr};
  C->litsEnd = ClsLit{nullptr, &C->lits, nullptr, nullptr};
  C->orig = nullptr;
  C->dag = &dagTrue;
}

// The literals of the clause under test that come before the one being
// looked at, as bits by literal index (clear between clauses), in
// seenWords words: litWords() or more once a long clause was tested.
static uint32_t *seenBits;
static uint64_t seenWords;

static uint64_t litWords() { return ((uint64_t)NLITS + 31) / 32; }

static inline bool seen(uint32_t b) {
  return (seenBits[b >> 5] >> (b & 31)) & 1u;
}

// True when a's membership bits hold a literal marked in seenBits: a stored
// (a v b) for some b before a, its tautology included. The words of a row
// (the matrix's or a set's) are compared against the marks a word at a
// time, a set's slots one by one.
static bool partnerSeen(int a) {
  if (bitMatrix) {
    const uint32_t *row = bitMatrix + ((uint64_t)a << bitRowShift);
    for (uint64_t w = 0; w < litWords(); w++)
      if (row[w] & seenBits[w]) return true;
    return false;
  }
  if (seen((uint32_t)a ^ 1)) return true; // the tautology
  const PartnerSet *P = &partnerSets[a];
  if (P->mask == SET_ROW) {
    for (uint64_t w = 0; w < litWords(); w++)
      if (P->slots[w] & seenBits[w]) return true;
    return false;
  }
  for (uint32_t k = 0; k <= P->mask; k++)
    if (P->slots[k] != SET_EMPTY && seen(P->slots[k])) return true;
  return false;
}

// What partnerSeen reads for a: the words of its row, or its set's slots.
static uint64_t partnerScanCost(int a) {
  if (bitMatrix || partnerSets[a].mask == SET_ROW) return litWords();
  return (uint64_t)partnerSets[a].mask + 1;
}

// True when some pair of C's literals is a stored binary clause; the
// tautology bits make a clause holding x and -x subsumed as well. A short
// clause tests its pairs; a long one, where the pairs would cost more,
// marks its literals in list order and asks each literal's membership bits
// for one marked before it: the same pairs, in time linear in the clause
// and the bits read. Both stop at a stop request (a clause of millions of
// literals takes a while either way); the caller then ends the run.
static bool subsumedByBclause(const Clause *C) {
  uint64_t len = (uint64_t)C->len, pairs = len * (len - 1) / 2, scan = len;
  for (ClsLit *A = C->lits.next; A->next && scan < pairs; A = A->next)
    scan += partnerScanCost(A->lit->index);
  if (pairs <= scan) {
    for (ClsLit *A = C->lits.next->next; A && A->next; A = A->next) {
      if (STOP_REQUESTED) return false;
      for (ClsLit *B = C->lits.next; B != A; B = B->next)
        if (haveBclause(A->lit->index, B->lit->index)) return true;
    }
    return false;
  }
  if (seenWords < litWords()) {
    free(seenBits);
    seenWords = litWords();
    seenBits = (uint32_t *)callocOrPanic(seenWords, sizeof(uint32_t), 28);
  }
  bool found = false;
  ClsLit *A = C->lits.next;
  for (; A->next && !found && !STOP_REQUESTED; A = A->next) {
    int a = A->lit->index;
    found = partnerSeen(a);
    seenBits[a >> 5] |= 1u << (a & 31);
  }
  for (ClsLit *B = C->lits.next; B != A; B = B->next)
    seenBits[B->lit->index >> 5] = 0;
  return found;
}

void initprob() {
  printf("c NLits =%d Table size=%d(%d)\n", NLITS, REPORTED_TABLE_SIZE,
         REPORTED_TABLE_SIZE);
  int b = countClauses(lenNclauses[2]);
  printf("c The problem has %d binary clauses.\n", b);
  assert(NCLAUSES >= b);
  int nclauses = NCLAUSES - b;
  checkTablesFit((uint64_t)(nclauses > 0 ? nclauses : 1), (uint64_t)b);

  initBclauseStore((uint64_t)b);
  THELITS = (Lit *)allocOrPanic((uint64_t)NLITS, sizeof(Lit), 5);
  // Every loop over the input below tests the stop flag: on the largest
  // problems each takes seconds, mostly in first touches of the tables. On a
  // stop the driver ends the run as a time-out; nothing built here is used.
  for (int i = 0; i < NLITS; i++) {
    if (STOP_REQUESTED) return;
    initLit(i);
  }

  // One record at least, so that an input without n-ary clauses does not
  // depend on what malloc(0) returns.
  NCLAUSES = nclauses;
  THECLAUSES = (Clause *)allocOrPanic((uint64_t)(NCLAUSES > 0 ? NCLAUSES : 1),
                                      sizeof(Clause), 6);
  for (int c = 0; c < NCLAUSES; c++) {
    if (STOP_REQUESTED) return;
    initClause(c);
  }

  // The head entries stand for the tautologies on the lists and in numBcls;
  // the store answers them from the indices (initBclauseStore).

  initResolver();

  // Clause numbers run by length, then by slot order (reverse file order).
  int k = 0;
  for (int slot = 3; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      if (STOP_REQUESTED) return;
      addNaryClause(cl, cl->lits, cl->len, k++);
    }
  NCLAUSES = k;

  for (CLAUSELIST *cl = lenNclauses[1]; cl; cl = cl->next) {
    if (STOP_REQUESTED) return;
    THELITS[cl->lits[0]].dagnode = &dagTrue;
    pushupstackNoUndo(cl->lits[0]);
  }
  for (CLAUSELIST *cl = lenNclauses[2]; cl; cl = cl->next) {
    if (STOP_REQUESTED) return;
    pushbclsstackNoUndo(cl->lits[0], cl->lits[1]);
  }

  propagateStacksNoUndo();
  if (STOP_REQUESTED) return;

  // A contradiction does not stop the count: the driver reads the flag.
  int a = 0;
  long s = 0; // sum of numBcls: may pass the range of an int
  for (int i = 0; i < NLITS; i++) {
    if (!isActiveLit(&THELITS[i])) continue;
    a++;
    s += THELITS[i].numBcls;
  }

  int n = 0;
  for (int c = 0; c < NCLAUSES; c++) {
    if (STOP_REQUESTED) return;
    Clause *C = &THECLAUSES[c];
    if (!C->active) continue;
    if (subsumedByBclause(C)) {
      detachClause(C);
      subsumes++;
    } else {
      n++;
    }
  }

  printf("c In reduced theory, %d variables, %d nary clauses, %ld binary "
         "clauses (%ld nary clauses subsumed)\n",
         a / 2, n, s / 2, subsumes);
  NACTIVELITS = a;
}
