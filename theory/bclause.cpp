// Binary clause store: every binary clause as a pair of list entries, a
// membership bit (bit matrix or bit table) and a reason (its pair's record,
// and the pair table once that is live). Invariant: a clause is in all forms
// or in none, so haveBclause may test the bit alone. The tables hold one slot
// per pair with a bit or a reason, so their size follows the clauses stored,
// not the literal count; pairs cycle through a free list and only undo gives
// them back. A clause whose reason is dagTrue (every clause of
// preprocessing) takes no slot while it is the only copy of its pair: a set
// bit without a slot or a lookahead mark stands for it.
//
// With the bit matrix the pair table stays empty until some pair is stored
// twice (pairTableLive): until then every set bit but a tautology's or a
// mark's has exactly one record, at least one of whose halves is on its
// owner's list (a half is only hidden by a walk over its twin's list), and
// that record's reason is the one the table would hold. The first duplicate
// fills the table from the lists, as the table would have been had it been
// kept all along, and from then on the table is kept as always. Inserting
// and removing a slot for every clause the search stores and undoes is most
// of the store's cost; a lookup, far rarer, walks the shorter list instead.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "driver/base.h"
#include "theory/theory.h"

PairofBinLitCls *ppbclalloc;
uint32_t *bitMatrix;
int bitRowShift;
// A build may move the bound (0: the bit table alone, for testing that mode
// on every input).
#ifndef TARVIK_BITMATRIX_MAX_LITS
#define TARVIK_BITMATRIX_MAX_LITS 8192
#endif
// The lookahead's bare marks hold a matrix word's index in 32 bits: the matrix
// (at most the bound's literals, rows of a power of two words) must stay
// below 2^32 words.
static_assert((uint64_t)TARVIK_BITMATRIX_MAX_LITS *
                      (TARVIK_BITMATRIX_MAX_LITS / 16 + 1) <
                  (1ull << 32),
              "bit matrix too large for 32-bit word indices");
int BITMATRIXMAXLITS = TARVIK_BITMATRIX_MAX_LITS;
uint8_t IMPLIEDTRUEREASONS = 1;
PartnerSet *partnerSets;
PairSlot *pairTable;
bool pairTableLive;
// Set once a clause was stored with its reason implied (dagTrue, no slot).
// Until then a set bit without slot or mark is an inconsistency.
static bool impliedReasonStored = false;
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

// Slot arrays of partner sets by size class k (1 << k slots, k >= 2), free
// ones linked through their first 8 bytes; refilled in chunks of about
// SET_CHUNK_BYTES. The one free slot every empty set starts on.
static uint32_t *setFree[33];
static uint32_t emptySetSlot = SET_EMPTY;
constexpr uint64_t SET_CHUNK_BYTES = 1u << 16;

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
uint64_t tableSlots(uint64_t expected) {
  uint64_t slots = 1024;
  while (slots < 4 * expected && slots < ((uint64_t)1 << 60)) slots *= 2;
  return slots;
}

static int shiftFor(uint64_t slots) {
  int shift = 64;
  for (uint64_t n = slots; n > 1; n >>= 1) shift--;
  return shift;
}

static void makePairTable(uint64_t slots, int failno) {
  pairTable = (PairSlot *)allocOrPanic(slots, sizeof(PairSlot), failno);
  for (uint64_t i = 0; i < slots; i++) pairTable[i] = {PAIR_EMPTY, 0};
  pairMask = slots - 1;
  pairShift = shiftFor(slots);
  pairCount = 0;
}

// Every set starts empty on the shared free slot: a lookup meets it at once
// and the first insertion gives the set its own slots.
static void makePartnerSets() {
  partnerSets =
      (PartnerSet *)allocOrPanic((uint64_t)NLITS, sizeof(PartnerSet), 2);
  for (int i = 0; i < NLITS; i++) partnerSets[i] = {&emptySetSlot, 0, 0};
}

// The tautology bits are set here once a variable; they are never cleared
// by a correct run.
void initBclauseStore(uint64_t expected) {
  uint64_t words = bitMatrixWords(NLITS > 0 ? (uint64_t)NLITS : 0);
  bitMatrix = nullptr;
  partnerSets = nullptr;
  if (words) {
    bitRowShift = rowShiftFor((uint64_t)NLITS);
    bitMatrix = (uint32_t *)callocOrPanic(words, sizeof(uint32_t), 2);
    for (int i = 0; i < NLITS; i++) setBclauseBit(i, i ^ 1);
  } else {
    makePartnerSets();
  }
  // a table not kept yet starts at the smallest size
  pairTableLive = !bitMatrix || !IMPLIEDTRUEREASONS;
  makePairTable(pairTableLive ? tableSlots(expected) : tableSlots(0), 1);
  impliedReasonStored = false;
  duplicateBclauseSeen = false;
}

// After a stop request the table may run up to three quarters full: the run
// ends at the next test of the flag, a few clauses later at most, and the
// fill of a larger table (a gigabyte on the largest runs) would hold it for
// a second.
static bool stopDefersGrowth() {
  return STOP_REQUESTED && 4 * (pairCount + 1) <= 3 * (pairMask + 1);
}

// The old block is freed once the new one holds every key; its bytes still
// count against the run's memory limit, so the admission of later blocks
// stays on the safe side. The fill and the rehash test the stop flag every
// so many slots: a growth given up leaves the old table as it was.
static void growPairTable() {
  const uint64_t n = pairMask + 1, slots = 2 * n, mask = slots - 1;
  const uint64_t step = 1u << 16;
  const int shift = shiftFor(slots);
  PairSlot *t = (PairSlot *)allocOrPanic(slots, sizeof(PairSlot), 3);
  auto givenUp = [t, step](uint64_t i) {
    if (i % step != 0 || !stopDefersGrowth()) return false;
    free(t);
    return true;
  };
  for (uint64_t i = 0; i < slots; i++) {
    if (givenUp(i)) return;
    t[i] = {PAIR_EMPTY, 0};
  }
  for (uint64_t i = 0; i < n; i++) {
    if (givenUp(i)) return;
    const PairSlot &s = pairTable[i];
    if (s.key == PAIR_EMPTY) continue;
    uint64_t j = pairHomeIn(s.key, shift);
    while (t[j].key != PAIR_EMPTY) j = (j + 1) & mask;
    t[j] = s;
  }
  free(pairTable);
  pairTable = t;
  pairMask = mask;
  pairShift = shift; // pairCount stays: every key moved
}

// A free slot array's link to the next free one, in its first 8 bytes.
static inline void setLink(uint32_t *a, uint32_t *next) {
  memcpy(a, &next, sizeof next);
}
static inline uint32_t *getLink(const uint32_t *a) {
  uint32_t *next;
  memcpy(&next, a, sizeof next);
  return next;
}

static uint32_t *takeSetSlots(int k) {
  if (!setFree[k]) {
    uint64_t n = 1 + (SET_CHUNK_BYTES >> (k + 2));
    uint32_t *chunk = (uint32_t *)allocOrPanic(n << k, sizeof(uint32_t), 3);
    for (uint64_t i = 0; i < n; i++) {
      uint32_t *a = chunk + (i << k);
      setLink(a, i + 1 < n ? chunk + ((i + 1) << k) : nullptr);
    }
    setFree[k] = chunk;
  }
  uint32_t *a = setFree[k];
  setFree[k] = getLink(a);
  for (uint32_t i = 0; i < (1u << k); i++) a[i] = SET_EMPTY;
  return a;
}

// P doubles (an empty set gets 4 slots); its old slots go back to their
// class.
static void growSet(PartnerSet *P) {
  uint32_t *old = P->slots, n = P->mask + 1;
  int k = 2;
  while ((1u << k) < 2 * n) k++;
  if (n == 1) k = 2;
  P->slots = takeSetSlots(k);
  P->mask = (1u << k) - 1;
  for (uint32_t i = 0; i < n; i++) {
    if (old[i] == SET_EMPTY) continue;
    uint32_t j = setHome(old[i], P->mask);
    while (P->slots[j] != SET_EMPTY) j = (j + 1) & P->mask;
    P->slots[j] = old[i];
  }
  if (old != &emptySetSlot) {
    int c = 0;
    while ((1u << c) < n) c++;
    setLink(old, setFree[c]);
    setFree[c] = old;
  }
}

// Rows of NLITS bits, never given back (a set that became a row stays one).
static uint32_t *rowFree;
static uint64_t rowsLeft;

static uint32_t rowWords() { return ((uint32_t)NLITS + 31) / 32; }

// P's members move into a clear row; its slots go back to their class.
static void makeRow(PartnerSet *P) {
  assert(P->mask != SET_ROW);
  uint64_t words = rowWords();
  if (!rowsLeft) {
    rowsLeft = 1 + (SET_CHUNK_BYTES * 16) / (4 * words);
    rowFree = (uint32_t *)allocOrPanic(rowsLeft * words, sizeof(uint32_t), 3);
  }
  uint32_t *row = rowFree;
  rowFree += words;
  rowsLeft--;
  for (uint64_t w = 0; w < words; w++) row[w] = 0;
  forEachPartner(P, [row](uint32_t b) { row[b >> 5] |= 1u << (b & 31); });
  uint32_t *old = P->slots, n = P->mask + 1;
  if (old != &emptySetSlot) {
    int c = 0;
    while ((1u << c) < n) c++;
    setLink(old, setFree[c]);
    setFree[c] = old;
  }
  P->slots = row;
  P->mask = SET_ROW;
}

// Adds b to P unless it is there.
static void setAdd(PartnerSet *P, uint32_t b) {
  if (P->mask == SET_ROW) {
    uint32_t bit = 1u << (b & 31);
    if (!(P->slots[b >> 5] & bit)) P->count++;
    P->slots[b >> 5] |= bit;
    return;
  }
  if (setFind(P, b)) return;
  if (2 * (P->count + 1) > P->mask + 1) {
    if ((uint64_t)4 * (P->mask + 1) >= rowWords()) {
      makeRow(P);
      setAdd(P, b);
      return;
    }
    growSet(P);
  }
  uint32_t i = setHome(b, P->mask);
  while (P->slots[i] != SET_EMPTY) i = (i + 1) & P->mask;
  P->slots[i] = b;
  P->count++;
}

static void setErase(PartnerSet *P, uint32_t *s);

// Takes b out of P if it is there.
static void setRemove(PartnerSet *P, uint32_t b) {
  if (P->mask == SET_ROW) {
    uint32_t bit = 1u << (b & 31);
    assert(!(P->slots[b >> 5] & bit) || P->count > 0);
    if (P->slots[b >> 5] & bit) P->count--;
    P->slots[b >> 5] &= ~bit;
  } else if (uint32_t *s = setFind(P, b)) {
    setErase(P, s);
  }
}

static void setErase(PartnerSet *P, uint32_t *s) {
  assert(P->count > 0 && *s != SET_EMPTY);
  uint32_t mask = P->mask, hole = (uint32_t)(s - P->slots);
  for (uint32_t j = (hole + 1) & mask;; j = (j + 1) & mask) {
    uint32_t t = P->slots[j];
    if (t == SET_EMPTY) break;
    uint32_t home = setHome(t, mask);
    if (((j - home) & mask) < ((j - hole) & mask)) continue;
    P->slots[hole] = t;
    hole = j;
  }
  P->slots[hole] = SET_EMPTY;
  P->count--;
}

// The slot of key; a new one (*made) holds val.
[[gnu::always_inline]] static inline PairSlot *
pairFindOrAdd(uint64_t key, uintptr_t val, bool *made) {
  for (;;) {
    PairSlot *const t = pairTable;
    const uint64_t mask = pairMask;
    for (uint64_t i = pairHome(key);; i = (i + 1) & mask) {
      PairSlot *s = &t[i];
      const uint64_t k = s->key;
      if (k == key) {
        *made = false;
        return s;
      }
      if (k != PAIR_EMPTY) continue;
      if (2 * (pairCount + 1) > mask + 1 && !stopDefersGrowth())
        break; // grow, then probe again
      *s = {key, val};
      pairCount++;
      *made = true;
      return s;
    }
    growPairTable();
  }
}

// Frees slot s and shifts back every later slot of its run that may move
// into the hole (its home is not in the cyclic range after the hole up to
// itself), so every key stays reachable from its home without a gap.
static void pairErase(PairSlot *s) {
  assert(pairCount > 0 && s->key != PAIR_EMPTY);
  PairSlot *const tab = pairTable; // the stores below cannot move the table
  const uint64_t mask = pairMask;
  const int shift = pairShift;
  uint64_t hole = (uint64_t)(s - tab);
  for (uint64_t j = (hole + 1) & mask;; j = (j + 1) & mask) {
    PairSlot *t = &tab[j];
    const uint64_t k = t->key;
    if (k == PAIR_EMPTY) break;
    uint64_t home = pairHomeIn(k, shift);
    if (((j - home) & mask) < ((j - hole) & mask)) continue;
    tab[hole] = *t;
    hole = j;
  }
  tab[hole] = {PAIR_EMPTY, 0};
  pairCount--;
}

// A tautology's bit is implied in partner sets: it takes no slot.
void setBclauseBitInSets(int a, int b) {
  if ((a ^ b) == 1) return;
  setAdd(&partnerSets[a], (uint32_t)b);
  setAdd(&partnerSets[b], (uint32_t)a);
}

void clearBclauseBitInSets(int a, int b) {
  if ((a ^ b) == 1) return;
  setRemove(&partnerSets[a], (uint32_t)b);
  setRemove(&partnerSets[b], (uint32_t)a);
}

// The table takes every listed record's reason, as keeping it all along
// would have given: a slot per record, none for a reason of dagTrue (implied
// by the bit). Nothing is stored twice yet, so each pair meets one record,
// through one or both halves.
static void makePairTableLive() {
  // every clause has one or two listed halves: at most half full after
  uint64_t halves = 0;
  for (int i = 0; i < NLITS; i++) halves += (uint64_t)THELITS[i].numBcls;
  free(pairTable);
  makePairTable(tableSlots((halves + 1) / 2), 3);
  pairTableLive = true;
  for (int i = 0; i < NLITS; i++)
    for (const BinLitCls *h = THELITS[i].bclauses.next; h->next; h = h->next) {
      int b = litIndex(h->lit);
      if ((i ^ b) == 1) continue;
      if (h->dag == &dagTrue) {
        impliedReasonStored = true;
        continue;
      }
      bool made;
      pairFindOrAdd(pairKey(i, b), (uintptr_t)h->dag, &made);
    }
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

// The slot of a pair that held no reason takes dag; one that held a reason
// keeps it and queues dag behind it. True when a reason was held already.
// Nothing while the table is not live: the clause's record holds dag.
[[gnu::always_inline]] static inline bool addReason(int a, int b, DAG *dag) {
  if (!pairTableLive) return false;
  bool made;
  PairSlot *s = pairFindOrAdd(pairKey(a, b), (uintptr_t)dag, &made);
  if (made) return false;
  appendExtraReason(s->key, dag);
  s->val |= PAIR_MORE;
  return true;
}

// A reason held by no record (a mark's) needs the table.
void storeBclauseReason(int a, int b, DAG *dag) {
  if (!pairTableLive) makePairTableLive();
  addReason(a, b, dag);
}

// The oldest copy leaves; the next copy of the same pair, if any, moves from
// the extra list into the slot.
void dropTableReason(int a, int b) {
  PairSlot *s = pairFind(pairKey(a, b));
  if (!s) return;
  if (!(s->val & PAIR_MORE)) {
    pairErase(s);
    return;
  }
  ExtraReason *prev = nullptr, *e = extraHead;
  while (e->key != s->key) prev = e, e = e->next;
  if (prev)
    prev->next = e->next;
  else
    extraHead = e->next;
  if (extraTail == e) extraTail = prev;
  s->val = (uintptr_t)e->dag;
  e->next = extraFree;
  extraFree = e;
  for (e = extraHead; e; e = e->next)
    if (e->key == s->key) {
      s->val |= PAIR_MORE;
      break;
    }
}

// A set bit with no slot: a lookahead mark (its record holds the reason, and
// a mark is only made on a clear bit, never over a clause) or a clause whose
// reason is implied.
static inline bool impliedReason(int a, int b) {
  return impliedReasonStored && !markedBclauseDAG(a, b);
}

// The half of (a v b)'s record on a's or b's list, the shorter list first;
// null when neither list has one. For a table not live yet.
static const BinLitCls *listedHalf(int a, int b) {
  const Lit *A = &THELITS[a], *B = &THELITS[b];
  if (A->numBcls > B->numBcls) std::swap(A, B);
  for (const BinLitCls *h = A->bclauses.next; h->next; h = h->next)
    if (h->lit == B) return h;
  for (const BinLitCls *h = B->bclauses.next; h->next; h = h->next)
    if (h->lit == A) return h;
  return nullptr;
}

DAG *findBclauseDAG(int a, int b) {
  if (!haveBclause(a, b)) return nullptr;
  if ((a ^ b) == 1) return &dagTrue;
  if (!pairTableLive) {
    if (const BinLitCls *h = listedHalf(a, b)) return h->dag;
  } else if (PairSlot *s = pairFind(pairKey(a, b))) {
    return (DAG *)(s->val & ~PAIR_FLAGS);
  }
  if (DAG *d = markedBclauseDAG(a, b)) return d;
  if (impliedReasonStored) return &dagTrue;
  panic("Bclause in bitvector but not in hash table\n");
}

// An implied reason counts as one copy.
int heldReasonCount(int a, int b) {
  if (!pairTableLive)
    return (a ^ b) != 1 && haveBclause(a, b) &&
                   (listedHalf(a, b) || impliedReason(a, b))
               ? 1
               : 0;
  PairSlot *s = pairFind(pairKey(a, b));
  if (!s)
    return (a ^ b) != 1 && haveBclause(a, b) && impliedReason(a, b) ? 1 : 0;
  int n = 1;
  if (s->val & PAIR_MORE)
    for (ExtraReason *e = extraHead; e; e = e->next) n += e->key == s->key;
  return n;
}

// Chunks double from pairChunk up to PAIR_CHUNK_CAP and enter the list a
// batch at a time (only pairs in use are touched). The twins of a pair
// point at each other for its whole life; the free list runs through
// half1.next in array order.
static FreshBlock<PairofBinLitCls> pairFresh;
static const uint64_t PAIRLINKBATCH = 4096;

void MakePairofBinLitClsStore() {
  uint64_t size = pairChunk, n;
  if (freshBlockUsedUp(pairFresh) && pairChunk < PAIR_CHUNK_CAP) pairChunk *= 2;
  PairofBinLitCls *p = takeFreshBatch(&pairFresh, size, PAIRLINKBATCH, 4, &n);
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
  assert(p->half1.twin == &p->half2 && p->half2.twin == &p->half1);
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
bool duplicateBclauseSeen = false;

static inline void reportRedundant() {
  printf("Marking redundant clause!\n");
  if (!pairTableLive) makePairTableLive();
  duplicateBclauseSeen = true;
}

bool reportDuplicateBclause(const Lit *A, int b) {
  int a = A->index;
  if (haveBclause(a, b))
    reportRedundant();
  else if (!duplicateBclauseSeen)
    return false;
  if (!pairFind(pairKey(a, b))) return false;
  reportRedundant();
  return true;
}

// The duplicate check is folded into the insertion: the probe that makes
// the pair's reason slot tells whether a copy is held already. The bit is
// read first, as the report wants it first.
//
// A first copy whose reason is dagTrue (every clause of preprocessing, and a
// search clause resting on nothing) takes no slot (while no reason has
// outlived its bit, which only a duplicate leaves behind). A copy stored over
// a clause with an implied reason first gives that reason its slot, so that
// the copies queue oldest first as they always do.
static void enterStoredTwice(int a, int b, DAG *dag);
[[gnu::always_inline]] static inline void enterBclause(int a, int b, DAG *dag) {
  if (haveBclause(a, b)) return enterStoredTwice(a, b, dag);
  setBclauseBit(a, b);
  if (dag == &dagTrue && !duplicateBclauseSeen && IMPLIEDTRUEREASONS) {
    impliedReasonStored = true;
    return;
  }
  if (addReason(a, b, dag)) reportRedundant();
}

// The bit of (a v b) is set already: a clause stored twice.
[[gnu::noinline]] static void enterStoredTwice(int a, int b, DAG *dag) {
  reportRedundant();
  setBclauseBit(a, b);
  if (!pairFind(pairKey(a, b)) && impliedReason(a, b))
    addReason(a, b, &dagTrue);
  if (addReason(a, b, dag)) reportRedundant();
}

// The preprocessing form's reason is always &dagTrue.
template <bool Search>
static inline void addBclauseBody(Lit *A, Lit *B, DAG *dag) {
  int a = A->index, b = B->index;
  assert(a != b && (a ^ b) != 1); // two variables; the tautology is implied
  bclsAdded++;
  PairofBinLitCls *p = takePair(A, B, dag);
  // entered before it is listed: a first duplicate fills the pair table from
  // the lists, which must not hold this copy yet
  enterBclause(a, b, dag);
  linkFront(&A->bclauses, &p->half1);
  A->numBcls++;
  linkFront(&B->bclauses, &p->half2);
  B->numBcls++;
  // search form only: a clause resting on a pure-literal choice is reported
  if constexpr (Search)
    if (dag && dag->type == DAG_PURE) printf("Pure forcing binary clause!\n");
  // search form only: undoNewBcls takes the clause out again
  if constexpr (Search) pushUndo(UNDO_NEW_BCLS, p);
}

void addBclause(Lit *A, Lit *B, DAG *dag) { addBclauseBody<true>(A, B, dag); }
void addBclauseNoUndo(Lit *A, Lit *B) { addBclauseBody<false>(A, B, &dagTrue); }
