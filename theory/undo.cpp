// Undo trail: one record per search-time change, reverted strictly newest
// first, so each revert finds the theory exactly as its forward change left
// it. A level marker (four records) closes each branch's changes and saves
// the conflict record and the DAG cursor. The records lie in an array stack
// of chunks (theory.h); a chunk once made is kept and reused, nothing is
// freed. The reverts of the changes the inference makes stand beside those
// changes in theory.h; undoRestore dispatches to them.
#include <cassert>
#include <cstdint>

#include "driver/base.h"
#include "theory/theory.h"

UndoRec *undos;
UndoRec *undoFloor;
UndoRec *undoCeiling;
UndoChunk *undoChunk;

static void enterChunk(UndoChunk *c, UndoRec *top) {
  undoChunk = c;
  undoFloor = c->recs;
  undoCeiling = c->recs + c->size;
  undos = top;
}

// Only called on a full current chunk (or before the first push). The sizes
// are 64-bit; a chunk that cannot be had is Memory Allocation Failure #27.
__attribute__((noinline, cold)) void Makeundorecstore() {
  UndoChunk *c = undoChunk ? undoChunk->next : nullptr;
  if (!c) {
    uint64_t n;
    if (!undoChunk) {
      n = 10 * (uint64_t)(NLITS > 0 ? NLITS : 0);
      if (n == 0) n = 1; // a problem without variables still gets a record
    } else {
      if (undoChunk->size > UINT64_MAX / 2)
        panic("Memory Allocation Failure #27\n");
      n = 2 * undoChunk->size;
    }
    c = (UndoChunk *)allocOrPanic(1, sizeof(UndoChunk), 27);
    c->recs = (UndoRec *)allocOrPanic(n, sizeof(UndoRec), 27);
    c->size = n;
    c->prev = undoChunk;
    c->next = nullptr;
    c->below = undoChunk ? undoChunk->below + undoChunk->size : 0;
    if (undoChunk) undoChunk->next = c;
  }
  enterChunk(c, c->recs);
}

const UndoRec *undoRecord(uint64_t k) {
  if (k >= undoDepth()) return nullptr;
  UndoChunk *c = undoChunk;
  uint64_t top = (uint64_t)(undos - undoFloor); // records in c
  while (k >= top) {
    k -= top;
    c = c->prev;
    top = c->size;
  }
  return &c->recs[top - 1 - k];
}

// Saved in this order; undoRestore reads them back in the reverse one.
void pushLevelMarker() {
  pushUndo(UNDO_MARKER, (void *)(intptr_t)CONTRADICTION.flag);
  pushUndo(UNDO_MARKER, CONTRADICTION.dag.left.dag);
  pushUndo(UNDO_MARKER, CONTRADICTION.dag.right.dag);
  pushUndo(UNDO_MARKER, topDAGStack);
}

// A record stays readable until the next push: nothing reads a record after
// its revert. An empty chunk hands over to the full one below it.
__attribute__((noinline, cold)) static void enterChunkBelow() {
  if (!undoChunk || !undoChunk->prev)
    panic("undoRestore. No level marker on undo stack.\n");
  UndoChunk *c = undoChunk->prev;
  enterChunk(c, c->recs + c->size);
}

// undoRestore's cursor: a copy of undos kept in a register, written back
// before a chunk change and at the end (nothing in between reads undos).
struct UndoCursor {
  UndoRec *top;
  UndoRec *floor;
  UndoRec *pop() {
    if (__builtin_expect(top == floor, 0)) {
      undos = top;
      enterChunkBelow();
      top = undos;
      floor = undoFloor;
    }
    return --top;
  }
  // The record below one of a pair or a marker: of the same kind.
  UndoRec *popPartner([[maybe_unused]] int type) {
    UndoRec *r = pop();
    assert(r->type == type);
    return r;
  }
};

static void undoLitdagnode(Lit *L) { L->dagnode = nullptr; }

// The halves are still linked: they were linked by the record's own forward
// change and everything pushed after it has been reverted already. The bit is
// cleared even if a duplicate of the clause stays behind.
// With the bit matrix the caller passes its base and its words a row, read
// once per undoRestore (the matrix never moves), so the bit is cleared
// without reloading them, a row found by one multiplication rather than a
// shift by a count held in a variable; bm null means partner sets.
static inline void undoNewBcls(PairofBinLitCls *p, uint32_t *bm, uint64_t rw) {
  Lit *A = p->half2.lit, *B = p->half1.lit;
  int a = A->index, b = B->index;
  assert(p->half1.twin == &p->half2 && A->numBcls > 1 && B->numBcls > 1);
  if (bm) {
    bm[(uint64_t)a * rw + (uint64_t)(b >> 5)] &= ~(1u << (b & 31));
    bm[(uint64_t)b * rw + (uint64_t)(a >> 5)] &= ~(1u << (a & 31));
  } else {
    clearBclauseBit(a, b);
  }
  dropBclauseReason(a, b);
  unlinkNode(&p->half1);
  A->numBcls--;
  unlinkNode(&p->half2);
  B->numBcls--;
  p->half1.next = (BinLitCls *)ppbclalloc;
  p->half1.prev = nullptr;
  ppbclalloc = p;
}

// The two commonest records (a stored clause, a hidden half) are tested
// before the dispatch on the rest.
void undoRestore() {
  UndoCursor u = {undos, undoFloor};
  uint32_t *const bm = bitMatrix;
  const uint64_t rw = (uint64_t)1 << bitRowShift;
  for (;;) {
    UndoRec *r = u.pop();
    int type = r->type;
    if (type == UNDO_NEW_BCLS) {
      undoNewBcls((PairofBinLitCls *)r->ptr, bm, rw);
      continue;
    }
    if (type == UNDO_BCLS_HIDE) {
      undoBclauseHide((BinLitCls *)r->ptr);
      continue;
    }
    switch (type) {
    case UNDO_MARKER:
      topDAGStack = (DAG *)r->ptr;
      CONTRADICTION.dag.right.dag = (DAG *)u.popPartner(UNDO_MARKER)->ptr;
      CONTRADICTION.dag.left.dag = (DAG *)u.popPartner(UNDO_MARKER)->ptr;
      CONTRADICTION.flag = u.popPartner(UNDO_MARKER)->ptr != nullptr;
      undos = u.top;
      return;
    case UNDO_LIT_VALUE:
      undoLitAssign((Lit *)r->ptr);
      break;
    case UNDO_CLAUSE_DETACH:
      undoClauseDetach((Clause *)r->ptr);
      break;
    case UNDO_LIT_REMOVAL:
      undoLitRemoval((ClsLit *)r->ptr);
      break;
    // Pairs: r is the second record; the first sits right below it.
    case UNDO_LITCLS_MOVE: {
      Lit *O = (Lit *)r->ptr;
      LitCls *y = (LitCls *)u.popPartner(UNDO_LITCLS_MOVE)->ptr;
      moveClauseEntry(y, y->clslit->lit, O);
      break;
    }
    case UNDO_EQ_LINK: {
      Lit *L = (Lit *)r->ptr;
      assert(L->eq != L);
      L->eq = (Lit *)u.popPartner(UNDO_EQ_LINK)->ptr;
      L->eqdagnode = &dagTrue;
      break;
    }
    case UNDO_LIT_DAGNODE:
      undoLitdagnode((Lit *)r->ptr);
      break;
    case UNDO_CLAUSE_DAG: {
      Clause *C = (Clause *)r->ptr;
      C->dag = (DAG *)u.popPartner(UNDO_CLAUSE_DAG)->ptr;
      break;
    }
    default:
      undos = u.top;
      panic("undoRestore. Illegal type on undo stack.\n");
    }
  }
}
