// Inference engine: the four work queues and the loops that empty them, unit
// propagation, binary clause resolution, equality reduction and hits. Each
// operation has a preprocessing form (...NoUndo: no undo, every reason
// &dagTrue) and a search form (undo records, reasons) that make the same
// decisions in the same order: both are one body, a template on the form
// (Search true for the search form), so each difference stands at its line.
// Above the theory the folders stand as floors, each using those below it;
// the search form here is the exception the search's design asks for: it
// works inside the search, recording the search's LEVEL with every
// assignment and starting a literal prune-back for every derived literal
// (search/search.h), while the search runs these loops. The proof writer
// (proof/) is told every fact.
#pragma once

#include <cassert>

#include "proof/proof.h"
#include "theory/theory.h"

// ------------------------------------------------------------ UniqueSet
// inference/queues.cpp. A set of small non-negative ints with O(1)
// membership that remembers insertion order; used LIFO as a queue.
struct UniqueSet {
  uint8_t *in;               // in[i] == 1 while i is a member
  int size;                  // capacity: members lie in 0 .. size-1
  int count;                 // number of members
  int *items;                // members in insertion order, items[0 .. count-1]
  explicit UniqueSet(int n); // panics "Memory Allocation Failure #28\n"
  void print();
};
inline void usAdd(UniqueSet *s, int i) {
  assert(i >= 0 && i < s->size);
  if (!s->in[i]) {
    s->items[s->count++] = i;
    s->in[i] = 1;
  }
}
inline int usPop(UniqueSet *s) {
  assert(s->count > 0);
  int i = s->items[--s->count];
  s->in[i] = 0;
  return i;
}
inline void usClear(UniqueSet *s) {
  for (int k = 0; k < s->count; k++) s->in[s->items[k]] = 0;
  s->count = 0;
}

// ---------------------------------------------------------------- queues
// inference/queues.cpp
struct bcls {
  bcls *next;
  int lit1;
  int lit2;
  DAG *dag; // reason: &dagTrue in preprocessing
};

// A newly stored binary clause waiting for the hits test.
struct ChkPair {
  int lit1;
  int lit2;
};

struct EqBufEntry { // an equivalence collected by resolution
  Lit *lit;         // literal found equivalent to a
  DAG *dagIn;       // reason of (a v -lit): lit implies a
  DAG *dagOut;      // reason of (-a v lit): a implies lit
};

extern UniqueSet *upstack;  // [NLITS] literals to become true
extern UniqueSet *litbuf;   // [NLITS] scratch of the clause hits test
extern UniqueSet *clsToChk; // [NCLAUSES at initResolver] clauses to check
extern EqBufEntry *eqbuf;   // [NLITS/2]
extern bcls *pbclsalloc;    // free bcls records
extern bcls *pbclstack;     // binary clauses waiting to be resolved
extern int sizebclsstack;
// New binary clauses waiting for the hits test, an array stack: entries
// 0 .. sizeclschkstack-1, the newest last; doubled when full.
extern ChkPair *pclschkstack;
extern int sizeclschkstack;
extern int capclschkstack;

void initResolver();
void Makebclstore();
inline bcls *allocBcls() {
  if (!pbclsalloc) Makebclstore();
  bcls *r = pbclsalloc;
  pbclsalloc = r->next;
  return r;
}
inline void freeBcls(bcls *r) {
  r->next = pbclsalloc;
  pbclsalloc = r;
}

// Preprocessing form.
void pushupstackNoUndo(int l);
void pushbclsstackNoUndo(int a, int b);
void propagateStacksNoUndo();

// Search form.
void pushupstack(int l, DAG *reason);
void pushbclsstack(int a, int b, DAG *reason);
void growclschkstack();
// Both forms: a newly stored clause waits for the clause hits test.
inline void pushclschkstack(int a, int b) {
  if (__builtin_expect(sizeclschkstack == capclschkstack, 0)) growclschkstack();
  pclschkstack[sizeclschkstack++] = {a, b};
}
void propagateStacks();

// The form's entry point, for the bodies written once for both forms; the
// preprocessing form takes no reason (pass &dagTrue).
template <bool Search> inline void pushupstackAs(int l, DAG *reason) {
  if constexpr (Search)
    pushupstack(l, reason);
  else
    pushupstackNoUndo(l);
}
template <bool Search> inline void pushbclsstackAs(int a, int b, DAG *reason) {
  if constexpr (Search)
    pushbclsstack(a, b, reason);
  else
    pushbclsstackNoUndo(a, b);
}

// A literal unit propagation derives from its reason (a clause and the
// false literal that makes it unit): the proof writes no lemma for it.
template <bool Search> inline void pushupstackUnitAs(int l, DAG *reason) {
  proofUnitStep = 1;
  pushupstackAs<Search>(l, reason);
  proofUnitStep = 0;
}

// Empties all four queues (after a conflict); no membership flag stays set.
void emptyStacks();
// No work is waiting: the state between two runs of either loop.
inline bool noWorkQueued() {
  return !upstack->count && !pbclstack && !sizeclschkstack && !clsToChk->count;
}

// ------------------------------------------------------ unit propagation
// inference/unitprop.cpp
void UnitProp(int a);       // search form: undo records, reasons
void UnitPropNoUndo(int a); // preprocessing form
// The search form: make y true now, at LEVEL, with its reason.
void assignLit(Lit *y, DAG *reason);

// C has just shrunk to two literals: it leaves the n-ary theory and waits on
// pbclstack as a binary clause, with its reason in the search form.
template <bool Search> inline void convertToBinaryClause(Clause *C) {
  assert(C->len == 2);
  if (PROOF)
    proofUnitStep = proofClauseIntact(C->num); // input clause shortened
  pushbclsstackAs<Search>(C->lits.next->lit->index,
                          C->lits.next->next->lit->index, C->dag);
  proofUnitStep = 0;
  if constexpr (Search) pushUndo(UNDO_CLAUSE_DETACH, C); // search: undo
  detachClause(C);
}

// ------------------------------------------------- binary clause resolution
// inference/resolve.cpp. Takes the record over and returns it to the pool.
void resolvebcls(bcls *r);
void resolvebclsNoUndo(bcls *r);

// ---------------------------------------------------- equality reduction
// inference/eqreduce.cpp
void makeeq(Lit *x, Lit *r, DAG *d);
void makeeqNoUndo(Lit *x, Lit *r);
DAG *computeLitEqdagnode(int l);

// ------------------------------------------------- hyper-resolution hits
// inference/hits.cpp
// Partner sets as bit rows of NLITS bits, for a run of `walk` tests against
// one set: a set kept as a row is read in place; another is copied into
// scratch row `slot` (0 .. 2) when the run is long enough to pay for the
// copy; null when it is not (probe the set). A scratch row is clear between
// runs: clearPartnerRow clears it from the set as it stands then, so a
// partner added to the set during the run must be noted in the copy too.
extern uint32_t *partnerScratch[3];
const uint32_t *copyPartnerRow(const PartnerSet *P, int slot);
inline const uint32_t *partnerRow(const PartnerSet *P, int slot,
                                  uint64_t walk) {
  if (P->mask == SET_ROW) return P->slots;
  if (2 * walk < (uint64_t)P->mask + 1) return nullptr;
  return copyPartnerRow(P, slot);
}
inline void notePartner(const uint32_t *row, int slot, int b) {
  if (row && row == partnerScratch[slot])
    partnerScratch[slot][b >> 5] |= 1u << (b & 31);
}
inline void clearPartnerRow(const PartnerSet *P, const uint32_t *row,
                            int slot) {
  if (!row || row != partnerScratch[slot]) return;
  uint32_t *r = partnerScratch[slot];
  forEachPartner(P, [r](uint32_t b) { r[b >> 5] &= ~(1u << (b & 31)); });
}
void findallhits(Clause *C);
// Drops the preprocessing form's copies of candidate lists (initResolver:
// a new theory).
void resetHitCopies();
// Preprocessing form: the literal indices of L1's and (unless null) L2's
// binary lists, head entry first, from copies kept between calls; valid until
// the next call.
void copiedLists(const Lit *L1, const Lit *L2, const int **zs1, uint64_t *n1,
                 const int **zs2, uint64_t *n2);
void findallhitsNoUndo(Clause *C);
void checkClauseHits(Lit *A, Lit *B);
void checkClauseHitsNoUndo(Lit *A, Lit *B);
// For an entry of pclschkstack: the representatives of its literals (no
// reasons are needed for a test).
void checkClauseHits(ChkPair r);
void checkClauseHitsNoUndo(ChkPair r);
