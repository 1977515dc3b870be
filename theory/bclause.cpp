// Binary clause store: every binary clause as a pair of list entries, a
// membership bit (bit matrix or pair table) and a reason (pair table).
// Invariant: a clause is in all forms or in none, so haveBclause may test the
// bit alone. The pair table holds one slot per pair with a bit or a reason,
// so its size follows the clauses stored, not the literal count; pairs cycle
// through a free list and only undo gives them back.
#include <cstdint>
#include <cstdio>

#include "driver/driver.h"
#include "theory/theory.h"

PairofBinLitCls *ppbclalloc;
uint32_t *bitMatrix;
int bitRowShift;
// A build may move the bound (0: the pair table alone, for testing that mode
// on every input).
#ifndef TARVIK_BITMATRIX_MAX_LITS
#define TARVIK_BITMATRIX_MAX_LITS 8192
#endif
int BITMATRIXMAXLITS = TARVIK_BITMATRIX_MAX_LITS;
PairSlot *pairTable;
uint64_t pairMask;
int pairShift = 64;
uint64_t pairCount;

// Copies of a clause stored more than once, behind the one its slot holds,
// oldest first. Only a caller that breaks the no-duplicate rule makes them.
struct ExtraReason {
  ExtraReason *next;
  uint64_t key;
  DAG *dag;
};
static ExtraReason *extraHead, *extraTail, *extraFree;

// Pair chunks start small and double up to a cap, so a run that stores few
// binary clauses takes little, whatever its literal count.
static uint64_t pairChunk = 1024;
constexpr uint64_t PAIR_CHUNK_CAP = 1u << 20;

// Rows of 1 << bitRowShift words, enough for NLITS bits.
static int rowShiftFor(uint64_t nlits) {
  int s = 0;
  while (((uint64_t)32 << s) < nlits) s++;
  return s;
}

uint64_t bitMatrixWords(uint64_t nlits) {
  if (nlits == 0 || nlits > (uint64_t)BITMATRIXMAXLITS) return 0;
  return nlits << rowShiftFor(nlits);
}

// A power of two at least four times `expected`, so the table is at most a
// quarter full when it holds that many (it doubles at half full).
uint64_t pairTableSlots(uint64_t expected) {
  uint64_t slots = 1024;
  while (slots < 4 * expected && slots < ((uint64_t)1 << 62)) slots *= 2;
  return slots;
}

static void makePairTable(uint64_t slots, int failno) {
  pairTable = (PairSlot *)allocOrPanic(slots, sizeof(PairSlot), failno);
  for (uint64_t i = 0; i < slots; i++) pairTable[i] = {PAIR_EMPTY, 0};
  pairMask = slots - 1;
  pairShift = 64;
  for (uint64_t n = slots; n > 1; n >>= 1) pairShift--;
  pairCount = 0;
}

// The tautology bits are set here once a variable; they are never cleared
// by a correct run.
void initBclauseStore(uint64_t expected) {
  uint64_t words = bitMatrixWords(NLITS > 0 ? (uint64_t)NLITS : 0);
  bitMatrix = nullptr;
  if (words) {
    bitRowShift = rowShiftFor((uint64_t)NLITS);
    bitMatrix = (uint32_t *)callocOrPanic(words, sizeof(uint32_t), 2);
    for (int i = 0; i < NLITS; i++) setBclauseBit(i, i ^ 1);
  }
  makePairTable(pairTableSlots(expected), 1);
}

// The old block is left where it is: nothing goes back to the system during
// a run, and doubling keeps the sum of all blocks below twice the last.
static void growPairTable() {
  PairSlot *old = pairTable;
  uint64_t n = pairMask + 1;
  makePairTable(2 * n, 3);
  for (uint64_t i = 0; i < n; i++) {
    if (old[i].key == PAIR_EMPTY) continue;
    uint64_t j = pairHome(old[i].key);
    while (pairTable[j].key != PAIR_EMPTY) j = (j + 1) & pairMask;
    pairTable[j] = old[i];
    pairCount++;
  }
}

// The slot of key, made empty-valued when the pair had none.
static PairSlot *pairFindOrAdd(uint64_t key) {
  for (uint64_t i = pairHome(key);; i = (i + 1) & pairMask) {
    PairSlot *s = &pairTable[i];
    if (s->key == key) return s;
    if (s->key != PAIR_EMPTY) continue;
    if (2 * (pairCount + 1) > pairMask + 1) {
      growPairTable();
      return pairFindOrAdd(key);
    }
    s->key = key;
    s->val = 0;
    pairCount++;
    return s;
  }
}

// Frees slot s and shifts back every later slot of its run that may move
// into the hole (its home is not in the cyclic range after the hole up to
// itself), so every key stays reachable from its home without a gap.
static void pairErase(PairSlot *s) {
  uint64_t hole = (uint64_t)(s - pairTable);
  for (uint64_t j = (hole + 1) & pairMask;; j = (j + 1) & pairMask) {
    PairSlot *t = &pairTable[j];
    if (t->key == PAIR_EMPTY) break;
    uint64_t home = pairHome(t->key);
    if (((j - home) & pairMask) < ((j - hole) & pairMask)) continue;
    pairTable[hole] = *t;
    hole = j;
  }
  pairTable[hole] = {PAIR_EMPTY, 0};
  pairCount--;
}

static inline void setMatrixBits(int a, int b) {
  bitMatrix[((uint64_t)a << bitRowShift) + (b >> 5)] |= 1u << (b & 31);
  bitMatrix[((uint64_t)b << bitRowShift) + (a >> 5)] |= 1u << (a & 31);
}

void setBclauseBit(int a, int b) {
  if (bitMatrix) {
    setMatrixBits(a, b);
  } else if ((a ^ b) != 1) {
    pairFindOrAdd(pairKey(a, b))->val |= PAIR_BIT;
  }
}

void clearBclauseBit(int a, int b) {
  if (bitMatrix) {
    bitMatrix[((uint64_t)a << bitRowShift) + (b >> 5)] &= ~(1u << (b & 31));
    bitMatrix[((uint64_t)b << bitRowShift) + (a >> 5)] &= ~(1u << (a & 31));
    return;
  }
  if ((a ^ b) == 1) return;
  PairSlot *s = pairFind(pairKey(a, b));
  if (!s) return;
  s->val &= ~PAIR_BIT;
  if (!(s->val & PAIR_REASON)) pairErase(s);
}

static void appendExtraReason(uint64_t key, DAG *dag) {
  if (!extraFree) {
    extraFree = (ExtraReason *)allocOrPanic(1, sizeof(ExtraReason), 3);
    extraFree->next = nullptr;
  }
  ExtraReason *e = extraFree;
  extraFree = e->next;
  *e = {nullptr, key, dag};
  if (extraTail)
    extraTail->next = e;
  else
    extraHead = e;
  extraTail = e;
}

// Slot s (holding a reason) gets a further copy.
static inline void addReason(PairSlot *s, DAG *dag) {
  if (s->val & PAIR_REASON) {
    appendExtraReason(s->key, dag);
    s->val |= PAIR_MORE;
  } else {
    s->val = (s->val & PAIR_BIT) | (uintptr_t)dag | PAIR_REASON;
  }
}

void storeBclauseReason(int a, int b, DAG *dag) {
  addReason(pairFindOrAdd(pairKey(a, b)), dag);
}

// The oldest copy leaves; the next copy of the same pair, if any, moves from
// the extra list into the slot.
void dropBclauseReason(int a, int b) {
  PairSlot *s = pairFind(pairKey(a, b));
  if (!s || !(s->val & PAIR_REASON)) return;
  uintptr_t bit = s->val & PAIR_BIT;
  if (s->val & PAIR_MORE) {
    ExtraReason *prev = nullptr, *e = extraHead;
    while (e->key != s->key) prev = e, e = e->next;
    if (prev)
      prev->next = e->next;
    else
      extraHead = e->next;
    if (extraTail == e) extraTail = prev;
    s->val = bit | (uintptr_t)e->dag | PAIR_REASON;
    e->next = extraFree;
    extraFree = e;
    for (e = extraHead; e; e = e->next)
      if (e->key == s->key) {
        s->val |= PAIR_MORE;
        break;
      }
    return;
  }
  s->val = bit;
  if (!bit) pairErase(s);
}

// One probe for both: the bit is cleared first, then the oldest copy of the
// reason dropped.
void removeBclause(int a, int b) {
  if (bitMatrix) {
    clearBclauseBit(a, b);
    dropBclauseReason(a, b);
    return;
  }
  if ((a ^ b) == 1) {
    dropBclauseReason(a, b);
    return;
  }
  PairSlot *s = pairFind(pairKey(a, b));
  if (!s) return;
  s->val &= ~PAIR_BIT;
  if (s->val & PAIR_REASON)
    dropBclauseReason(a, b);
  else
    pairErase(s);
}

DAG *findBclauseDAG(int a, int b) {
  if (!haveBclause(a, b)) return nullptr;
  if ((a ^ b) == 1) return &dagTrue;
  PairSlot *s = pairFind(pairKey(a, b));
  if (s && (s->val & PAIR_REASON)) return (DAG *)(s->val & ~PAIR_FLAGS);
  if (DAG *d = markedBclauseDAG(a, b)) return d;
  panic("Bclause in bitvector but not in hash table\n");
}

int heldReasonCount(int a, int b) {
  PairSlot *s = pairFind(pairKey(a, b));
  if (!s || !(s->val & PAIR_REASON)) return 0;
  int n = 1;
  if (s->val & PAIR_MORE)
    for (ExtraReason *e = extraHead; e; e = e->next) n += e->key == s->key;
  return n;
}

// Chunks double from pairChunk up to PAIR_CHUNK_CAP. The twins of a pair
// point at each other for its whole life; the free list runs through
// half1.next in array order.
void MakePairofBinLitClsStore() {
  uint64_t n = pairChunk;
  if (pairChunk < PAIR_CHUNK_CAP) pairChunk *= 2;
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

// Set once anything was reported: from then on a reason may outlive its bit
// (undoing one copy of a duplicate clears the single bit). Until then held
// reasons and set bits match one to one, so a clear bit needs no look into
// the pair table.
static bool duplicateSeen = false;

static inline void reportRedundant() {
  printf("Marking redundant clause!\n");
  duplicateSeen = true;
}

bool reportDuplicateBclause(const Lit *A, int b) {
  int a = A->index;
  if (haveBclause(a, b))
    reportRedundant();
  else if (!duplicateSeen)
    return false;
  PairSlot *s = pairFind(pairKey(a, b));
  if (!s || !(s->val & PAIR_REASON)) return false;
  reportRedundant();
  return true;
}

// The duplicate check is folded into the insertion: the probe that finds the
// pair's slot (or makes it) also tells whether a copy is held. In matrix
// mode the bit is read first, as the report wants it first.
static inline void enterBclause(int a, int b, DAG *dag) {
  if (bitMatrix) {
    if (haveBclause(a, b)) reportRedundant();
    setMatrixBits(a, b);
    PairSlot *s = pairFindOrAdd(pairKey(a, b));
    if (s->val & PAIR_REASON) reportRedundant();
    addReason(s, dag);
    return;
  }
  if ((a ^ b) == 1) { // a tautology: its bit is always set
    reportRedundant();
    return;
  }
  PairSlot *s = pairFindOrAdd(pairKey(a, b));
  if (s->val & PAIR_BIT) reportRedundant();
  if (s->val & PAIR_REASON) reportRedundant();
  addReason(s, dag);
  s->val |= PAIR_BIT;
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
  enterBclause(a, b, dag);
  // search form only: a clause resting on a pure-literal choice is reported
  if constexpr (Search)
    if (dag && dag->type == DAG_PURE) printf("Pure forcing binary clause!\n");
  // search form only: undoNewBcls takes the clause out again
  if constexpr (Search) pushUndo(UNDO_NEW_BCLS, p);
}

void addBclause(Lit *A, Lit *B, DAG *dag) { addBclauseBody<true>(A, B, dag); }
void addBclauseNoUndo(Lit *A, Lit *B) { addBclauseBody<false>(A, B, &dagTrue); }
