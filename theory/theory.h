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
  int value;    // 0 false, 1 unassigned, 2 true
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
  Bucket *bktable;       // 256 array buckets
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
extern CLAUSELIST *lenNclauses[256]; // slot n: input clauses of length n
                                     // (255: 255 or more); slot 0 empty

// ClsLit / LitCls stores: one block each, sized from the input.
extern ClsLit *pclalloc;
extern int numclslits; // records left; -1 before the block is made
extern LitCls *plcalloc;
extern int numlitcls; // records left; -1 before the block is made

// Literal numbering: variable v (1-based) has -v = 2(v-1), +v = 2(v-1)+1.
inline int dimacsToIndex(int d) { return d < 0 ? -2 * d - 2 : 2 * d - 1; }
inline int indexToDimacs(int i) { return (i & 1) ? i / 2 + 1 : -(i / 2 + 1); }

Lit *findEqRoot(Lit *L);
inline bool isActiveLit(const Lit *L) { return L->eq == L && L->value == 1; }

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
ClsLit *allocClsLit();
LitCls *allocLitCls();
void addNaryClause(CLAUSELIST *orig, int *lits, int len, int clsnum);

// ------------------------------------------------------ binary clause store
// theory/bclause.cpp. A clause is in all three forms or in none (the
// lookahead's temporary marks aside, which live only in matrix and tables).
extern PairofBinLitCls *ppbclalloc; // free pairs, linked through half1.next
extern Bucket *pbktalloc;           // free overflow buckets
extern uint32_t *bitvectorStore;    // the whole bit matrix

// Pair (a, b) is bit min(a,b) of row max(a,b).
inline bool haveBclause(int a, int b) {
  int hi = a > b ? a : b, lo = a > b ? b : a;
  return (THELITS[hi].bitvec[lo >> 5] >> (lo & 31)) & 1u;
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
DAG *findBclauseDAG(int a, int b);
// Prints "Marking redundant clause!" once if (A v b)'s bit is set and once
// per entry for b in A's hash table: a clause should never be stored twice.
void reportDuplicateBclause(Lit *A, int b);
void addBclause(Lit *A, Lit *B, DAG *dag);
void addBclauseNoUndo(Lit *A, Lit *B);

// ------------------------------------------------------------- reason DAG
// theory/dag.cpp
// Types 0 and 4 also carry the two highest decision levels they rest on
// (top, second; 0 for none, level 0 never counts), fixed when the node is
// made: a node never changes while anything points at it. walk is 1 when
// those cannot stand for the node's levels (a pure-literal node below, which
// a walk must report, or a node whose levels were never summed up), and a
// walk of its reason is then the only way to learn them.
struct DAG {
  int type;     // 0 AND, 1 decision, 2 root fact, 3 pure literal, 4 NoGood
  uint8_t mark; // set only during a conflict walk
  uint8_t walk; // types 0, 4: top and second do not cover the node
  int top;      // types 0, 4: the highest level >= 1 below, or 0
  int second;   // types 0, 4: the highest level below top, or 0
  union {
    DAG *dag;     // type 0
    intptr_t lit; // types 1, 3: literal index
    NoGood *ng;   // type 4
  } left;
  union {
    DAG *dag;       // type 0
    intptr_t level; // type 1: the branch's level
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
DAG *andDAG(DAG *x, DAG *y);
void setContradiction(DAG *x, DAG *y);

// -------------------------------------------------------------- undo trail
// theory/undo.cpp. Records are reverted strictly newest first.
struct UndoRec {
  UndoRec *next;
  int type;  // 0..9
  void *ptr; // object to revert, or a saved value
};

extern UndoRec *undos;      // top of the trail
extern UndoRec *pundoalloc; // free records

void Makeundorecstore();
inline void pushUndo(int type, void *ptr) {
  if (!pundoalloc) Makeundorecstore();
  UndoRec *r = pundoalloc;
  pundoalloc = r->next;
  r->type = type;
  r->ptr = ptr;
  r->next = undos;
  undos = r;
}
// Four type-0 records: the conflict flag, its two reasons, topDAGStack.
void pushLevelMarker();
void undoRestore();
void undoNewBcls(PairofBinLitCls *p);
void undoLitAssign(Lit *L);
void undoLitdagnode(Lit *L);
