// Binary clause store: every binary clause in three synchronised forms (an
// entry on each literal's list, a bit in the triangular matrix, a bucket with
// its reason in each literal's hash table). Invariant: a clause is in all three
// forms or in none, so haveBclause may test the bit alone. Pairs and overflow
// buckets cycle through free lists; only undo gives them back.
#include <cstdint>
#include <cstdio>

#include "driver/base.h"
#include "theory/theory.h"

PairofBinLitCls *ppbclalloc;
Bucket *pbktalloc;
uint32_t *bitvectorStore;

// A chunk sized from NLITS holds at least one record, so a problem without
// variables still gets a usable (if tiny) pool instead of an empty refill.
static uint64_t chunkRecords(uint64_t perLit) {
  uint64_t n = perLit * (uint64_t)(NLITS > 0 ? NLITS : 0);
  return n ? n : 1;
}

// The sum of bitRowWords(r) over r < nlits in closed form: one word per row,
// g more for each of the 32 rows of a full group g < q, and q more for each
// of the rem rows after the last full group.
uint64_t bitMatrixWords(uint64_t nlits) {
  uint64_t q = nlits / 32, rem = nlits % 32;
  return nlits + 16 * q * (q ? q - 1 : 0) + rem * q;
}

void initBitVectorStore(int nlits) {
  uint64_t words = bitMatrixWords(nlits > 0 ? (uint64_t)nlits : 0);
  bitvectorStore = (uint32_t *)allocOrPanic(words, sizeof(uint32_t), 2);
}

// The twins of a pair point at each other for its whole life; the free list
// runs through half1.next in array order.
void MakePairofBinLitClsStore() {
  uint64_t n = chunkRecords(32);
  PairofBinLitCls *p =
      (PairofBinLitCls *)allocOrPanic(n, sizeof(PairofBinLitCls), 4);
  for (uint64_t i = 0; i < n; i++) {
    PairofBinLitCls *q = &p[i];
    q->half1 = {nullptr, nullptr, nullptr, &q->half2, nullptr};
    q->half2 = {nullptr, nullptr, nullptr, &q->half1, nullptr};
    if (i + 1 < n) q->half1.next = &p[i + 1].half1;
  }
  p[n - 1].half1.next = (BinLitCls *)ppbclalloc;
  ppbclalloc = p;
}

void Makebucketstore() {
  uint64_t n = chunkRecords(4);
  Bucket *b = (Bucket *)allocOrPanic(n, sizeof(Bucket), 3);
  for (uint64_t i = 0; i < n; i++) b[i] = {&b[i + 1], -1, nullptr};
  b[n - 1].next = pbktalloc;
  pbktalloc = b;
}

// Both literals of a variable share a chain: the bucket is the partner's
// 0-based variable number modulo NBUCKETS.
static inline Bucket *bucketOf(const Lit *L, int partner) {
  return &L->bktable[(partner >> 1) & (NBUCKETS - 1)];
}

// An emptied array bucket is refilled first; otherwise the chain grows at its
// end, so a chain holds its keys in arrival order.
void insertBucket(Lit *L, int partner, DAG *dag) {
  Bucket *b = bucketOf(L, partner);
  if (b->key == -1) {
    b->key = partner;
    b->dag = dag;
    return;
  }
  while (b->next) b = b->next;
  if (!pbktalloc) Makebucketstore();
  Bucket *o = pbktalloc;
  pbktalloc = o->next;
  o->next = nullptr;
  o->key = partner;
  o->dag = dag;
  b->next = o;
}

// The array bucket stays in place (its chain may go on behind it); an
// overflow bucket goes back to the free list.
void removeBucket(Lit *L, int key) {
  Bucket *b = bucketOf(L, key);
  if (b->key == key) {
    b->key = -1;
    return;
  }
  for (Bucket *prev = b, *o = b->next; o; prev = o, o = o->next) {
    if (o->key != key) continue;
    prev->next = o->next;
    o->next = pbktalloc;
    pbktalloc = o;
    return;
  }
}

DAG *findBclauseDAG(int a, int b) {
  if (!haveBclause(a, b)) return nullptr;
  for (Bucket *k = bucketOf(&THELITS[a], b); k; k = k->next)
    if (k->key == b) return k->dag;
  if (DAG *d = markedBclauseDAG(a, b)) return d;
  panic("Bclause in bitvector but not in hash table\n");
}

// Takes a pair with both halves' partners and reasons set.
static inline PairofBinLitCls *takePair(Lit *A, Lit *B, DAG *dag) {
  if (!ppbclalloc) MakePairofBinLitClsStore();
  PairofBinLitCls *p = ppbclalloc;
  ppbclalloc = (PairofBinLitCls *)p->half1.next;
  p->half1.lit = B;
  p->half1.dag = dag;
  p->half2.lit = A;
  p->half2.dag = dag;
  return p;
}

// Set once anything was reported: from then on a hash entry may outlive its
// bit (undoing one copy of a duplicate clears the single bit). Until then
// entries and set bits match one to one (the tautologies' bits are never
// cleared), so a clear bit needs no look into the table.
static bool duplicateSeen = false;

// Callers should not add a clause twice; a duplicate is reported and then
// added anyway.
bool reportDuplicateBclause(const Lit *A, int b) {
  if (haveBclause(A->index, b)) {
    printf("Marking redundant clause!\n");
    duplicateSeen = true;
  } else if (!duplicateSeen) {
    return false;
  }
  Bucket *k = bucketOf(A, b);
  if (k->key == b) {
    printf("Marking redundant clause!\n");
    duplicateSeen = true;
    return true;
  }
  bool found = false;
  for (k = k->next; k; k = k->next)
    if (k->key == b) {
      printf("Marking redundant clause!\n");
      found = true;
    }
  duplicateSeen = duplicateSeen || found;
  return found;
}

// The preprocessing form's reason is always &dagTrue.
template <bool Search>
static inline void addBclauseBody(Lit *A, Lit *B, DAG *dag) {
  int a = A->index, b = B->index;
  bclsAdded++;
  PairofBinLitCls *p = takePair(A, B, dag);
  linkFront(&A->bclauses, &p->half1);
  A->numBcls++;
  linkFront(&B->bclauses, &p->half2);
  B->numBcls++;
  reportDuplicateBclause(A, b);
  setBclauseBit(a, b);
  // search form only: a clause resting on a pure-literal choice is reported
  if constexpr (Search)
    if (dag && dag->type == DAG_PURE) printf("Pure forcing binary clause!\n");
  insertBucket(A, b, dag);
  insertBucket(B, a, dag);
  // search form only: undoNewBcls takes the clause out again
  if constexpr (Search) pushUndo(UNDO_NEW_BCLS, p);
}

void addBclause(Lit *A, Lit *B, DAG *dag) { addBclauseBody<true>(A, B, dag); }
void addBclauseNoUndo(Lit *A, Lit *B) { addBclauseBody<false>(A, B, &dagTrue); }
