// Theory initialisation: builds the working theory from the input clauses
// (literal table, bit matrix rows, hash tables, tautologies, n-ary clause
// table), queues the unit and binary input clauses, propagates them without
// undo to a fixpoint, then drops n-ary clauses subsumed by a binary clause.
// Everything done here is permanent: no undo record is made. The tables are
// sized once; a problem whose tables cannot fit in physical memory is refused
// with the numbered panic of the first table that would not fit, before any
// large block is touched.
#include <cassert>
#include <cstdio>

#include "driver/base.h"
#include "inference/inference.h"
#include "preprocess/preprocess.h"

// The sum of the input-sized tables, in the order they are taken: the bit
// matrix (#2), the literal table (#5), the buckets (#1), the clause table
// (#6). Every figure is computed in 64 bits, so no product can overflow.
static void checkTablesFit(uint64_t nclauses) {
  if (NLITS < 0) panic("Memory Allocation Failure #2\n");
  uint64_t nlits = (uint64_t)NLITS, limit = memoryLimit();
  uint64_t total = bitMatrixWords(nlits) * sizeof(uint32_t);
  if (total > limit) panic("Memory Allocation Failure #2\n");
  total += nlits * sizeof(Lit);
  if (total > limit) panic("Memory Allocation Failure #5\n");
  total += nlits * NBUCKETS * sizeof(Bucket);
  if (total > limit) panic("Memory Allocation Failure #1\n");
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
// hash table and a clear bit-matrix row.
static void initLit(int i, Bucket *bkts, uint32_t *row) {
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
  L->bktable = bkts;
  for (int k = 0; k < NBUCKETS; k++) bkts[k] = Bucket{nullptr, -1, nullptr};
  L->bitvec = row;
  for (int w = 0; w < bitRowWords(i); w++) row[w] = 0;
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

// True when some pair of C's literals is a stored binary clause; the
// tautology bits make a clause holding x and -x subsumed as well.
static bool subsumedByBclause(const Clause *C) {
  for (ClsLit *A = C->lits.next->next; A && A->next; A = A->next)
    for (ClsLit *B = C->lits.next; B != A; B = B->next)
      if (haveBclause(A->lit->index, B->lit->index)) return true;
  return false;
}

void initprob() {
  printf("c NLits =%d Table size=%d(%d)\n", NLITS, NBUCKETS, NBUCKETS);
  int b = countClauses(lenNclauses[2]);
  printf("c The problem has %d binary clauses.\n", b);
  assert(NCLAUSES >= b);
  int nclauses = NCLAUSES - b;
  checkTablesFit((uint64_t)(nclauses > 0 ? nclauses : 1));

  initBitVectorStore(NLITS);
  THELITS = (Lit *)allocOrPanic((uint64_t)NLITS, sizeof(Lit), 5);
  Bucket *bkts =
      (Bucket *)allocOrPanic((uint64_t)NLITS * NBUCKETS, sizeof(Bucket), 1);
  uint32_t *row = bitvectorStore;
  for (int i = 0; i < NLITS; i++) {
    if (STOP_REQUESTED) return; // the driver ends the run as a time-out
    initLit(i, bkts + (uint64_t)i * NBUCKETS, row);
    row += bitRowWords(i);
  }

  // One record at least, so that an input without n-ary clauses does not
  // depend on what malloc(0) returns.
  NCLAUSES = nclauses;
  THECLAUSES = (Clause *)allocOrPanic((uint64_t)(NCLAUSES > 0 ? NCLAUSES : 1),
                                      sizeof(Clause), 6);
  for (int c = 0; c < NCLAUSES; c++) initClause(c);

  // The head entries already stand for the tautologies on the lists and in
  // numBcls; the matrix and the hash tables get them here, once a variable.
  for (int i = 0; i < NLITS; i++) {
    if (haveBclause(i, i ^ 1)) continue;
    setBclauseBit(i, i ^ 1);
    insertBucket(&THELITS[i], i ^ 1, &dagTrue);
    insertBucket(&THELITS[i ^ 1], i, &dagTrue);
  }

  initResolver();

  // Clause numbers run by length, then by slot order (reverse file order).
  int k = 0;
  for (int slot = 3; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      addNaryClause(cl, cl->lits, cl->len, k++);
  NCLAUSES = k;

  for (CLAUSELIST *cl = lenNclauses[1]; cl; cl = cl->next) {
    THELITS[cl->lits[0]].dagnode = &dagTrue;
    pushupstackNoUndo(cl->lits[0]);
  }
  for (CLAUSELIST *cl = lenNclauses[2]; cl; cl = cl->next)
    pushbclsstackNoUndo(cl->lits[0], cl->lits[1]);

  propagateStacksNoUndo();
  if (STOP_REQUESTED) return; // the driver ends the run as a time-out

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
    if (STOP_REQUESTED) return; // a long clause costs its length squared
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
