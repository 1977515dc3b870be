// Theory store: literal and clause records with their cross-linked lists, the
// binary clause store (lists, membership bits, reasons), the reason DAG with
// the conflict record, and the undo trail that reverts every search-time
// change. Every list is doubly linked between two sentinel entries embedded in
// its owner; unlinking leaves an entry's own links in place so undo can relink
// it.
#pragma once

#include <cassert>
#include <cstdint>

struct Lit;
struct Clause;
struct ClsLit;
struct DAG;
struct NoGood;

// ---------------------------------------------------------- named states
// Lit::value. A literal and its complement always hold opposite values, or
// both LIT_UNASSIGNED.
enum LitValue { LIT_FALSE = 0, LIT_UNASSIGNED = 1, LIT_TRUE = 2 };

// DAG::type: what a reason node stands for.
enum DagType {
  DAG_AND = 0,      // both operands are needed
  DAG_DECISION = 1, // a branch literal at its level
  DAG_ROOT = 2,     // a fact needing no decision (dagTrue)
  DAG_PURE = 3,     // a pure-literal choice
  DAG_NOGOOD = 4,   // a stored NoGood's levels
};

// The table-size figure of the first initialisation line. The binary clause
// store no longer has per-literal tables; the line keeps its format.
constexpr int REPORTED_TABLE_SIZE = 256;

// Slots of lenNclauses: slot n holds the input clauses of length n, the last
// slot every clause of NLENSLOTS - 1 literals or more.
constexpr int NLENSLOTS = 256;

// ---------------------------------------------------------------- records

// Entry of a clause on a literal's nclauses list.
struct LitCls {
  LitCls *next;
  LitCls *prev;
  Clause *clause; // the clause
  ClsLit *clslit; // matching entry on the clause's lits list
};

// Entry of a literal on a clause's lits list.
struct ClsLit {
  ClsLit *next;
  ClsLit *prev;
  Lit *lit;       // the literal
  LitCls *litcls; // matching entry on the literal's nclauses list
};

// One half of a binary clause, on its owner's bclauses list; the owner is
// twin->lit.
struct BinLitCls {
  BinLitCls *next;
  BinLitCls *prev;
  Lit *lit;        // the other literal of the clause
  BinLitCls *twin; // the other half
  DAG *dag;        // reason of the clause
};

// One binary clause (A, B): half1 on A's list naming B, half2 on B's naming A.
struct PairofBinLitCls {
  BinLitCls half1;
  BinLitCls half2;
};

// One literal, in THELITS. See neg() for the complement. Laid out by use:
// the value, links and counts that propagation, the lookahead and undo read
// for nearly every literal they touch come first, with the heads of both
// lists (bclauses.lit is the complement); the reasons and the tail sentinels
// follow.
struct Lit {
  int index;
  int value;          // a LitValue
  Lit *eq;            // one step towards the representative; itself if one
  int numBcls;        // 1 + real entries on bclauses (the tautology counts)
  int numncls;        // entries on nclauses
  int num3cls;        // of those, clauses with len 3
  int level;          // LEVEL when the value was set; 0 while unassigned
  BinLitCls bclauses; // head sentinel = the tautology entry (x, -x)
  LitCls nclauses;    // head sentinel of the n-ary clause list
  DAG *dagnode;       // reason the literal was queued/made true; null if none
  DAG *eqdagnode;     // reason of the link to eq; &dagTrue for representatives
  LitCls nclausesEnd; // tail sentinel
  BinLitCls bclausesEnd; // tail sentinel
};

// The complement literal: the partner named by the tautology head entry.
inline Lit *neg(const Lit *L) { return L->bclauses.lit; }

// One n-ary clause (input length 3 or more), in THECLAUSES.
struct CLAUSELIST;
struct Clause {
  int num;          // index in THECLAUSES
  int len;          // entries on lits
  uint8_t active;   // 1 while part of the theory
  ClsLit lits;      // head sentinel
  ClsLit litsEnd;   // tail sentinel
  CLAUSELIST *orig; // the input clause it was built from
  DAG *dag;         // reason for the literals already removed; &dagTrue if none
};

// One input clause as read.
struct CLAUSELIST {
  int *lits; // literal indices, duplicates removed, file order
  int len;
  uint8_t flag;     // 1 when created
  CLAUSELIST *next; // next clause of the same lenNclauses slot
};

// ---------------------------------------------------------------- tables
// theory/lits.cpp
extern int NVARS;          // variables (after the reader's renumbering)
extern int NLITS;          // 2 * NVARS
extern int NCLAUSES;       // while reading: the p line's count; after initprob:
                           // entries of THECLAUSES
extern int NACTIVELITS;    // active literals after preprocessing
extern Lit *THELITS;       // [NLITS], by literal index
extern Clause *THECLAUSES; // [NCLAUSES], by clause number
extern CLAUSELIST *lenNclauses[NLENSLOTS]; // slot n: input clauses of
                                           // length n; slot 0 empty

// ClsLit / LitCls stores: one block each, sized from the input.
extern int numclslits; // records left; -1 before the block is made
extern int numlitcls;  // records left; -1 before the block is made

// Literal numbering: variable v (1-based) has -v = 2(v-1), +v = 2(v-1)+1.
// A literal's index from its place in THELITS: no read of the record, for
// the walks that meet many literals through list entries.
inline int litIndex(const Lit *L) { return (int)(L - THELITS); }
inline int dimacsToIndex(int d) { return d < 0 ? -2 * d - 2 : 2 * d - 1; }
inline int indexToDimacs(int i) { return (i & 1) ? i / 2 + 1 : -(i / 2 + 1); }

Lit *findEqRoot(Lit *L);
inline bool isActiveLit(const Lit *L) {
  return L->eq == L && L->value == LIT_UNASSIGNED;
}

// List operations on LitCls, ClsLit and BinLitCls entries. A head sentinel
// has no prev, a tail sentinel no next; neither is ever unlinked.
template <class T> inline void unlinkNode(T *e) {
  assert(e->prev && e->next);
  e->prev->next = e->next;
  e->next->prev = e->prev;
}
template <class T> inline void linkFront(T *head, T *e) {
  assert(!head->prev && head->next);
  e->next = head->next;
  e->prev = head;
  head->next->prev = e;
  head->next = e;
}

void MakeClsLitStore();
void MakeLitClsStore();
void addNaryClause(CLAUSELIST *orig, const int *lits, int len, int clsnum);

// ------------------------------------------------------ binary clause store
// theory/bclause.cpp. Every binary clause (a v b) is an entry on each
// literal's bclauses list, a membership bit and a reason. The membership bit
// lives in a square bit matrix while the problem is small (row a holds bit b
// and row b bit a), otherwise in partner sets: a's set holds b and b's set
// holds a, so the tests of one literal against many partners stay in one
// small table. The reason lives in the pair table, one slot per pair of
// literals, save the reason of a clause of preprocessing (dagTrue) while it
// is its pair's only copy: its set bit stands for it. The sets and the pair
// table grow with the clauses they hold.
// The tautologies (x v -x) take no slot: their bit is set once in the matrix
// or answered from the indices, and their reason is dagTrue. A clause is in
// all forms or in none (the lookahead's temporary marks aside, which are a
// bit alone).
extern PairofBinLitCls *ppbclalloc; // free pairs, linked through half1.next

// The bit matrix: NLITS rows of 1 << bitRowShift words each; null when the
// membership bits are kept in partner sets. BITMATRIXMAXLITS is the largest
// literal count given a matrix (set before initprob; the number of literals
// alone decides, so a run never depends on anything but its input).
extern uint32_t *bitMatrix;
extern int bitRowShift;
extern int BITMATRIXMAXLITS;
// 1 (the default): a clause of preprocessing (reason dagTrue) takes no slot
// of the pair table while it is its pair's only copy; 0 gives it a slot like
// any other (for testing the table with the clauses of preprocessing).
extern uint8_t IMPLIEDTRUEREASONS;

// All tables here are open addressing with linear probing, at most half
// full, with deletion by shifting back, so a key's probe run never has a
// hole.
//
// A literal's partner set: slots of partner indices, SET_EMPTY when free;
// mask + 1 slots (a power of two). An empty set shares one free slot. A set
// whose next size would take half the room of a bit row of NLITS bits
// becomes one (mask SET_ROW, slots the row's words) and stays one: the row
// is the denser form for a literal with that many partners, and its tests
// the cheaper.
struct PartnerSet {
  uint32_t *slots;
  uint32_t mask;
  uint32_t count;
};
constexpr uint32_t SET_EMPTY = ~(uint32_t)0;
constexpr uint32_t SET_ROW = ~(uint32_t)0;
extern PartnerSet *partnerSets; // [NLITS]; null in matrix mode

// The pair table: key hi << 32 | lo for the literals lo < hi, PAIR_EMPTY
// when free; val the reason (DAG nodes are 8-aligned; it may be null) with
// PAIR_MORE set when further copies of a duplicated clause wait on the
// extra-reason list.
struct PairSlot {
  uint64_t key;
  uintptr_t val;
};
constexpr uint64_t PAIR_EMPTY = ~(uint64_t)0;
constexpr uintptr_t PAIR_MORE = 1, PAIR_FLAGS = 7;
extern PairSlot *pairTable; // [pairMask + 1]
extern uint64_t pairMask;   // slots - 1 (slots a power of two)
extern int pairShift;       // 64 - log2(slots)
extern uint64_t pairCount;  // used slots
// Whether the pair table holds the reasons: from the start with partner sets
// (or IMPLIEDTRUEREASONS 0), else from the first clause stored twice; until
// then it stays empty and each clause's reason is its record's.
extern bool pairTableLive;

inline uint64_t pairKey(int a, int b) {
  return a < b ? ((uint64_t)b << 32) | (uint32_t)a
               : ((uint64_t)a << 32) | (uint32_t)b;
}
// The home slot of key in a table of 2^(64 - shift) slots.
inline uint64_t pairHomeIn(uint64_t key, int shift) {
  return (key * 0x9E3779B97F4A7C15ull) >> shift;
}
inline uint64_t pairHome(uint64_t key) { return pairHomeIn(key, pairShift); }
// The slot holding key, or null.
inline PairSlot *pairFind(uint64_t key) {
  for (uint64_t i = pairHome(key);; i = (i + 1) & pairMask) {
    PairSlot *s = &pairTable[i];
    if (s->key == key) return s;
    if (s->key == PAIR_EMPTY) return nullptr;
  }
}

inline uint32_t setHome(uint32_t partner, uint32_t mask) {
  return (uint32_t)(((uint64_t)partner * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}
// The slot of set P holding partner b, or null.
inline uint32_t *setFind(const PartnerSet *P, uint32_t b) {
  for (uint32_t i = setHome(b, P->mask);; i = (i + 1) & P->mask) {
    uint32_t *s = &P->slots[i];
    if (*s == b) return s;
    if (*s == SET_EMPTY) return nullptr;
  }
}

inline bool setHas(const PartnerSet *P, uint32_t b) {
  if (P->mask == SET_ROW) return (P->slots[b >> 5] >> (b & 31)) & 1u;
  return setFind(P, b) != nullptr;
}
// Calls f(partner) for every member of P.
template <class F> inline void forEachPartner(const PartnerSet *P, F f) {
  if (P->mask == SET_ROW) {
    for (uint32_t w = 0; w < ((uint32_t)NLITS + 31) / 32; w++)
      for (uint32_t bits = P->slots[w]; bits; bits &= bits - 1)
        f(w * 32 + (uint32_t)__builtin_ctz(bits));
    return;
  }
  for (uint32_t k = 0; k <= P->mask; k++)
    if (P->slots[k] != SET_EMPTY) f(P->slots[k]);
}

[[gnu::always_inline]] inline bool haveBclause(int a, int b) {
  assert(a >= 0 && a < NLITS && b >= 0 && b < NLITS);
  if (bitMatrix)
    return (bitMatrix[((uint64_t)a << bitRowShift) + (b >> 5)] >> (b & 31)) &
           1u;
  if ((a ^ b) == 1) return true; // the tautology
  return setHas(&partnerSets[a], (uint32_t)b);
}
// Both haveBclause(z, x) (bit 0) and haveBclause(z, x ^ 1) (bit 1) at once,
// for x = X->index: in the matrix, z's row holds the two bits side by side in
// one word; in partner sets, one probe each.
inline unsigned haveBclausePair(int z, const Lit *X) {
  int x = X->index;
  if (bitMatrix) {
    uint32_t w = bitMatrix[((uint64_t)z << bitRowShift) + (x >> 5)] >> (x & 30);
    return x & 1 ? ((w >> 1) & 1u) | ((w & 1u) << 1) : w & 3u;
  }
  return (haveBclause(x, z) ? 1u : 0u) | (haveBclause(x ^ 1, z) ? 2u : 0u);
}
void setBclauseBitInSets(int a, int b);
void clearBclauseBitInSets(int a, int b);
// The bit of (a v b), both orientations in the matrix.
inline void setBclauseBit(int a, int b) {
  if (!bitMatrix) return setBclauseBitInSets(a, b);
  bitMatrix[((uint64_t)a << bitRowShift) + (b >> 5)] |= 1u << (b & 31);
  bitMatrix[((uint64_t)b << bitRowShift) + (a >> 5)] |= 1u << (a & 31);
}
inline void clearBclauseBit(int a, int b) {
  if (!bitMatrix) return clearBclauseBitInSets(a, b);
  bitMatrix[((uint64_t)a << bitRowShift) + (b >> 5)] &= ~(1u << (b & 31));
  bitMatrix[((uint64_t)b << bitRowShift) + (a >> 5)] &= ~(1u << (a & 31));
}

// Sizes the store for the input (initprob): the matrix when NLITS allows it,
// with every tautology bit set, else a bit table, and a pair table, each for
// about `expected` clauses. bitMatrixWords and tableSlots are the sizes
// taken, for the admission check that runs before.
uint64_t bitMatrixWords(uint64_t nlits); // 0 when nlits gets no matrix
uint64_t tableSlots(uint64_t expected);
void initBclauseStore(uint64_t expected);
void MakePairofBinLitClsStore();

// Reasons: stores one (a copy after the first goes behind it), and drops the
// oldest copy held for the pair.
void storeBclauseReason(int a, int b, DAG *dag);
void dropTableReason(int a, int b);
inline void dropBclauseReason(int a, int b) {
  if (pairTableLive) dropTableReason(a, b);
}
// What undo and the lookahead's unmarking do to a pair: its bit cleared (a
// single bit, even if a duplicate stays behind) and its oldest reason dropped.
inline void removeBclause(int a, int b) {
  clearBclauseBit(a, b);
  dropBclauseReason(a, b);
}
// Copies of (a v b)'s reason held, a clause of preprocessing whose reason is
// implied by its bit counting as one (0 for a tautology, whose reason is
// implied too); for the consistency checks.
int heldReasonCount(int a, int b);
// The reason of a stored clause; for a pair that only the lookahead has
// marked (bit set, no reason held), the mark's reason; null when the bit is
// clear.
DAG *findBclauseDAG(int a, int b);
// The reason of a mark of the current lookahead side with no reason held, or
// null (heuristics/lookahead.cpp).
DAG *markedBclauseDAG(int a, int b);
// Prints "Marking redundant clause!" once if (A v b)'s bit is set and once
// more if a reason is held for it: a clause should never be stored twice.
// True when a reason is held.
bool reportDuplicateBclause(const Lit *A, int b);
// Set once a clause was stored twice: from then on a list entry may outlive
// its bit (undoing one copy clears the single bit). Until then every entry
// on a literal's bclauses list has its bit set.
extern bool duplicateBclauseSeen;
void addBclause(Lit *A, Lit *B, DAG *dag);
void addBclauseNoUndo(Lit *A, Lit *B);

// ------------------------------------------------------------- reason DAG
// theory/dag.cpp
// Every node also carries the two highest decision levels it rests on (top,
// second; 0 for none, level 0 never counts), fixed when the node is made: a
// node never changes while anything points at it. walk is 1 when those
// cannot stand for the node's levels (a pure-literal node, itself or below,
// which a walk must report, or a node whose levels were never summed up), and
// a walk of its reason is then the only way to learn them. Nodes are made by
// decisionDAG, pureDAG and andDAG, which set all of it.
struct DAG {
  int type;     // a DagType
  uint8_t mark; // set only during a conflict walk
  uint8_t walk; // top and second do not cover it
  int top;      // the highest level >= 1 it rests on, or 0
  int second;   // the highest level below top it rests on, or 0
  union {
    DAG *dag;     // DAG_AND
    intptr_t lit; // DAG_DECISION, DAG_PURE: literal index
    NoGood *ng;   // DAG_NOGOOD
  } left;
  union {
    DAG *dag;       // DAG_AND
    intptr_t level; // DAG_DECISION: the branch's level
  } right;
  DAG *next;   // allocation chain; never changed by handing a node out
  uint64_t lv; // while a proof is written: the levels below (DAG_AND, and
               // DAG_NOGOOD from its NoGood), see dagLevels
  int pend;    // while a proof is written: its newest waiting fact lemma
};

struct Contradiction {
  uint8_t flag; // 1 while a conflict stands
  DAG dag;      // AND node: left and right are the clashing reasons
};

extern DAG dagTrue;        // the reason of facts needing no decision
extern DAG DAGStack;       // first node of the allocation chain
extern DAG *topDAGStack;   // next node to hand out
extern int DAGALLOCFACTOR; // chunk = DAGALLOCFACTOR * NLITS; doubles
// Chunks hold at most 4M nodes (theory/dag.cpp).
// A chunk's nodes join the chain this many at a time, as they are reached.
constexpr uint64_t DAGLINKBATCH = 4096;
extern Contradiction CONTRADICTION;

// The levels a reason rests on as a bit set for the proof writer (proof/):
// bit L for level L in 1 .. 62, bit 63 for any level from 63 up (a walk then
// gives them). Kept in lv only while PROOF is on: an AND node's when it is
// made, a NoGood node's when its NoGood is given to it (search/pruneback.cpp).
constexpr uint64_t LV_DEEP = 1ull << 63;
inline uint64_t dagLevels(const DAG *d) {
  switch (d->type) {
  case DAG_AND:
  case DAG_NOGOOD:
    return d->lv;
  case DAG_DECISION:
    return d->right.level < 63 ? 1ull << d->right.level : LV_DEEP;
  default:
    return 0;
  }
}

void GrowDAGStack();
DAG *newDAGNode();
DAG *decisionDAG(int lit, int level); // branch literal lit at level
DAG *pureDAG(int lit);                // pure-literal choice naming lit
DAG *andDAG(DAG *x, DAG *y);
void setContradiction(DAG *x, DAG *y);

// -------------------------------------------------------------- undo trail
// theory/undo.cpp. Records are reverted strictly newest first. A pair is
// pushed first record first; undoRestore pops the second and then the first.
enum UndoType {
  UNDO_MARKER = 0,        // level marker: four records, see pushLevelMarker
  UNDO_LIT_VALUE = 1,     // Lit made true (its complement false)
  UNDO_NEW_BCLS = 2,      // PairofBinLitCls stored in all three forms
  UNDO_CLAUSE_DETACH = 3, // Clause taken out of the theory
  UNDO_BCLS_HIDE = 4,     // BinLitCls taken off its owner's list
  UNDO_LIT_REMOVAL = 5,   // ClsLit taken off its clause's list
  UNDO_LITCLS_MOVE = 6,   // pair: the LitCls entry, then its former Lit
  UNDO_EQ_LINK = 7,       // pair: the former eq, then the Lit linked
  UNDO_LIT_DAGNODE = 8,   // Lit given a dagnode; undo clears it
  UNDO_CLAUSE_DAG = 9,    // pair: the former reason, then the Clause
};

struct UndoRec {
  void *ptr; // object to revert, or a saved value
  int type;  // an UndoType
};

// The trail is an array stack cut into chunks: a full chunk continues in the
// next one, made on first need and kept for good, so the trail's depth is
// not bounded by any one block and a push never copies or allocates beyond
// that refill. Chunks are linked both ways; the trail's records are those
// of every chunk before the current one, whole, and the current one's up to
// undos.
struct UndoChunk {
  UndoChunk *prev; // the chunk below, or null
  UndoChunk *next; // the chunk above once made, or null
  uint64_t size;   // records in recs
  uint64_t below;  // records in all chunks below this one
  UndoRec *recs;   // [size]
};

extern UndoRec *undos;       // next free slot of the current chunk
extern UndoRec *undoFloor;   // first slot of the current chunk
extern UndoRec *undoCeiling; // one past the current chunk's last slot
extern UndoChunk *undoChunk; // the current chunk; null before the first push

// Moves the trail into the next chunk, making it first if need be: 10 *
// NLITS records for the first, twice the one below for each later one.
void Makeundorecstore();
inline void pushUndo(int type, void *ptr) {
  if (__builtin_expect(undos == undoCeiling, 0)) Makeundorecstore();
  undos->ptr = ptr;
  undos->type = type;
  undos++;
}
// Records on the trail.
inline uint64_t undoDepth() {
  return undoChunk ? undoChunk->below + (uint64_t)(undos - undoFloor) : 0;
}
// The record k below the top (0: the newest), or null when the trail holds
// no more than k records. For checks and tests: it walks the chunks.
const UndoRec *undoRecord(uint64_t k);
// Four UNDO_MARKER records: the conflict flag, its two reasons, topDAGStack.
void pushLevelMarker();
void undoRestore();

// ------------------------------------------------ changes and their undo
// Each change the inference makes to the theory, beside the revert of its
// undo record. The forward change pushes no record: the search form pushes
// it just before, the preprocessing form does not.

// UNDO_LIT_VALUE: L true and its complement false, both at level lev.
inline void setLitTrue(Lit *L, int lev) {
  assert(L->value == LIT_UNASSIGNED && neg(L)->value == LIT_UNASSIGNED);
  assert(neg(neg(L)) == L && lev >= 0);
  L->value = LIT_TRUE;
  neg(L)->value = LIT_FALSE;
  L->level = lev;
  neg(L)->level = lev;
}
inline void undoLitAssign(Lit *L) {
  assert(L->value == LIT_TRUE && neg(L)->value == LIT_FALSE);
  L->value = LIT_UNASSIGNED;
  L->level = 0;
  neg(L)->value = LIT_UNASSIGNED;
  neg(L)->level = 0;
}

// UNDO_CLAUSE_DETACH: C's entries leave their literals' lists, with the
// counters; C's own lits list stays as it is, so the undo can relink it.
inline void detachClause(Clause *C) {
  assert(C->active);
  C->active = 0;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    unlinkNode(c->litcls);
    c->lit->numncls--;
    if (C->len == 3) c->lit->num3cls--;
    assert(c->lit->numncls >= 0 && c->lit->num3cls >= 0);
  }
}
// The clause goes back on its literals' lists, walked last to first so that
// each list ends up as it was before.
inline void undoClauseDetach(Clause *C) {
  assert(!C->active);
  C->active = 1;
  for (ClsLit *x = C->litsEnd.prev; x->prev; x = x->prev) {
    Lit *L = x->lit;
    linkFront(&L->nclauses, x->litcls);
    L->numncls++;
    if (C->len == 3) L->num3cls++;
  }
}

// UNDO_BCLS_HIDE: half h of a binary clause leaves its owner's list (the
// owner no longer sees the clause; the other half and the matrix keep it).
inline void hideBclauseHalf(BinLitCls *h, Lit *owner) {
  assert(h->twin->lit == owner && owner->numBcls > 1); // never the tautology
  unlinkNode(h);
  owner->numBcls--;
}
inline void undoBclauseHide(BinLitCls *h) {
  assert(h->twin->twin == h);
  Lit *owner = h->twin->lit;
  linkFront(&owner->bclauses, h);
  owner->numBcls++;
}

// num3cls follows C's length across 3: up on reaching 3, down on leaving it
// for 2 (a clause at 2 is about to leave the n-ary theory).
inline void clauseShortened(Clause *C) {
  if (C->len == 3) {
    for (ClsLit *c = C->lits.next; c->next; c = c->next) c->lit->num3cls++;
  } else if (C->len == 2) {
    for (ClsLit *c = C->lits.next; c->next; c = c->next) c->lit->num3cls--;
  }
}

// UNDO_LIT_REMOVAL: entry x of clause C leaves C's lits list; x stays on its
// literal's nclauses list, where the literal (false or merged away) no longer
// walks it.
inline void removeLitFromClause(Clause *C, ClsLit *x) {
  assert(C->active && C->len >= 3 && x->litcls->clause == C);
  C->len--;
  unlinkNode(x);
  clauseShortened(C);
}
// The length change is applied to the literals still on the clause before
// the returning one is relinked (at the front, not its old place).
inline void undoLitRemoval(ClsLit *x) {
  Clause *C = x->litcls->clause;
  assert(C->len >= 2);
  C->len++;
  if (C->len == 4 || C->len == 3) {
    int delta = C->len == 4 ? -1 : 1;
    for (ClsLit *y = C->lits.next; y->next; y = y->next)
      y->lit->num3cls += delta;
  }
  linkFront(&C->lits, x);
}

// UNDO_LITCLS_MOVE: clause entry e moves from literal from (where it is) to
// literal to, which now stands in the clause in from's place. Its own undo
// is the move back.
inline void moveClauseEntry(LitCls *e, Lit *from, Lit *to) {
  assert(e->clslit->lit == from && from != to && from->numncls > 0);
  int three = e->clause->len == 3;
  unlinkNode(e);
  from->numncls--;
  from->num3cls -= three;
  e->clslit->lit = to;
  linkFront(&to->nclauses, e);
  to->numncls++;
  to->num3cls += three;
}
