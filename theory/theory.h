// Theory store: literal and clause records with their cross-linked lists, the
// binary clause store (lists, bit matrix, hash tables), the reason DAG with the
// conflict record, and the undo trail that reverts every search-time change.
// Every list is doubly linked between two sentinel entries embedded in its
// owner; unlinking leaves an entry's own links in place so undo can relink it.
#pragma once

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

// Array buckets of a literal's hash table: a partner lands in the bucket of
// its 0-based variable number modulo NBUCKETS.
constexpr int NBUCKETS = 256;
static_assert((NBUCKETS & (NBUCKETS - 1)) == 0, "bucket index is a mask");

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

// Entry of a literal's hash table of binary-clause partners.
struct Bucket {
  Bucket *next; // overflow chain
  int key;      // partner literal index; -1 marks an empty bucket
  DAG *dag;     // reason of the clause
};

// One literal, in THELITS. See neg() for the complement.
struct Lit {
  int index;
  Lit *eq;      // one step towards the representative; itself if representative
  int value;    // a LitValue
  DAG *dagnode; // reason the literal was queued/made true; null if none
  DAG *eqdagnode;     // reason of the link to eq; &dagTrue for representatives
  LitCls nclauses;    // head sentinel of the n-ary clause list
  LitCls nclausesEnd; // tail sentinel
  BinLitCls bclauses; // head sentinel = the tautology entry (x, -x)
  BinLitCls bclausesEnd; // tail sentinel
  int numBcls;           // 1 + real entries on bclauses (the tautology counts)
  int numncls;           // entries on nclauses
  int num3cls;           // of those, clauses with len 3
  int level;             // LEVEL when the value was set; 0 while unassigned
  Bucket *bktable;       // NBUCKETS array buckets
  uint32_t *bitvec;      // row `index` of the triangular bit matrix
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
inline int dimacsToIndex(int d) { return d < 0 ? -2 * d - 2 : 2 * d - 1; }
inline int indexToDimacs(int i) { return (i & 1) ? i / 2 + 1 : -(i / 2 + 1); }

Lit *findEqRoot(Lit *L);
inline bool isActiveLit(const Lit *L) {
  return L->eq == L && L->value == LIT_UNASSIGNED;
}

// List operations on LitCls, ClsLit and BinLitCls entries.
template <class T> inline void unlinkNode(T *e) {
  e->prev->next = e->next;
  e->next->prev = e->prev;
}
template <class T> inline void linkFront(T *head, T *e) {
  e->next = head->next;
  e->prev = head;
  head->next->prev = e;
  head->next = e;
}

void MakeClsLitStore();
void MakeLitClsStore();
void addNaryClause(CLAUSELIST *orig, const int *lits, int len, int clsnum);

// ------------------------------------------------------ binary clause store
// theory/bclause.cpp. A clause is in all three forms or in none (the
// lookahead's temporary marks aside, which live only in matrix and tables).
extern PairofBinLitCls *ppbclalloc; // free pairs, linked through half1.next
extern Bucket *pbktalloc;           // free overflow buckets
extern uint32_t *bitvectorStore;    // the whole bit matrix

// Pair (a, b) is bit min(a,b) of row max(a,b). Row r holds bits 0..r in
// bitRowWords(r) words; the rows lie end to end in bitvectorStore.
inline int bitRowWords(int r) { return r / 32 + 1; }
uint64_t bitMatrixWords(uint64_t nlits); // the sum over rows 0 .. nlits-1
inline bool haveBclause(int a, int b) {
  int hi = a > b ? a : b, lo = a > b ? b : a;
  return (THELITS[hi].bitvec[lo >> 5] >> (lo & 31)) & 1u;
}
// Both haveBclause(z, x) (bit 0) and haveBclause(z, x ^ 1) (bit 1) at once,
// for x = X->index: when z's row holds both (z >= x | 1) they sit side by
// side in one word, otherwise each lies in its own row, bit z of the rows of
// X and of its complement (X's neighbour in THELITS).
inline unsigned haveBclausePair(int z, const Lit *X) {
  int x = X->index;
  if (z >= (x | 1)) {
    uint32_t w = THELITS[z].bitvec[x >> 5] >> (x & 30);
    return x & 1 ? ((w >> 1) & 1u) | ((w & 1u) << 1) : w & 3u;
  }
  const Lit *C = X + 1 - 2 * (x & 1);
  uint32_t m = 1u << (z & 31);
  return ((X->bitvec[z >> 5] & m) ? 1u : 0u) |
         ((C->bitvec[z >> 5] & m) ? 2u : 0u);
}
inline void setBclauseBit(int a, int b) {
  int hi = a > b ? a : b, lo = a > b ? b : a;
  THELITS[hi].bitvec[lo >> 5] |= 1u << (lo & 31);
}
inline void clearBclauseBit(int a, int b) {
  int hi = a > b ? a : b, lo = a > b ? b : a;
  THELITS[hi].bitvec[lo >> 5] &= ~(1u << (lo & 31));
}

void initBitVectorStore(int nlits);
void MakePairofBinLitClsStore();
void Makebucketstore();
void insertBucket(Lit *L, int partner, DAG *dag);
// Removes the first entry with `key` from L's table (array bucket: key = -1,
// chain kept; overflow bucket: unlinked and returned to pbktalloc).
void removeBucket(Lit *L, int key);
// The reason of a stored clause from its hash entry; for a pair that only
// the lookahead has marked (bit set, no hash entry), the mark's reason.
DAG *findBclauseDAG(int a, int b);
// The reason of a mark of the current lookahead side with no hash entry, or
// null (heuristics/lookahead.cpp).
DAG *markedBclauseDAG(int a, int b);
// Prints "Marking redundant clause!" once if (A v b)'s bit is set and once
// per entry for b in A's hash table: a clause should never be stored twice.
// True when A's table holds an entry for b.
bool reportDuplicateBclause(const Lit *A, int b);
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
  DAG *next; // allocation chain; never changed by handing a node out
};

struct Contradiction {
  uint8_t flag; // 1 while a conflict stands
  DAG dag;      // AND node: left and right are the clashing reasons
};

extern DAG dagTrue;        // the reason of facts needing no decision
extern DAG DAGStack;       // first node of the allocation chain
extern DAG *topDAGStack;   // next node to hand out
extern int DAGALLOCFACTOR; // chunk = DAGALLOCFACTOR * NLITS; doubles
extern Contradiction CONTRADICTION;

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
  L->value = LIT_TRUE;
  neg(L)->value = LIT_FALSE;
  L->level = lev;
  neg(L)->level = lev;
}
inline void undoLitAssign(Lit *L) {
  L->value = LIT_UNASSIGNED;
  L->level = 0;
  neg(L)->value = LIT_UNASSIGNED;
  neg(L)->level = 0;
}

// UNDO_CLAUSE_DETACH: C's entries leave their literals' lists, with the
// counters; C's own lits list stays as it is, so the undo can relink it.
inline void detachClause(Clause *C) {
  C->active = 0;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    unlinkNode(c->litcls);
    c->lit->numncls--;
    if (C->len == 3) c->lit->num3cls--;
  }
}
// The clause goes back on its literals' lists, walked last to first so that
// each list ends up as it was before.
inline void undoClauseDetach(Clause *C) {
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
  unlinkNode(h);
  owner->numBcls--;
}
inline void undoBclauseHide(BinLitCls *h) {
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
  C->len--;
  unlinkNode(x);
  clauseShortened(C);
}
// The length change is applied to the literals still on the clause before
// the returning one is relinked (at the front, not its old place).
inline void undoLitRemoval(ClsLit *x) {
  Clause *C = x->litcls->clause;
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
  int three = e->clause->len == 3;
  unlinkNode(e);
  from->numncls--;
  from->num3cls -= three;
  e->clslit->lit = to;
  linkFront(&to->nclauses, e);
  to->numncls++;
  to->num3cls += three;
}
