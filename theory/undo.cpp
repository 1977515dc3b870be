// Undo trail: one record per search-time change, reverted strictly newest
// first, so each revert finds the theory exactly as its forward change left
// it. A level marker (four records) closes each branch's changes and saves
// the conflict record and the DAG cursor. Records are recycled through a pool
// refilled in blocks; nothing is freed. The reverts of the changes the
// inference makes stand beside those changes in theory.h; undoRestore
// dispatches to them.
#include <cstdint>

#include "driver/base.h"
#include "theory/theory.h"

UndoRec *undos;
UndoRec *pundoalloc;

void Makeundorecstore() {
  uint64_t n = 10 * (uint64_t)(NLITS > 0 ? NLITS : 0);
  if (n == 0) n = 1; // a problem without variables still gets a record
  UndoRec *r = (UndoRec *)allocOrPanic(n, sizeof(UndoRec), 27);
  for (uint64_t i = 0; i < n; i++) r[i] = {&r[i + 1], UNDO_MARKER, nullptr};
  r[n - 1].next = pundoalloc;
  pundoalloc = r;
}

// Saved in this order; undoRestore reads them back in the reverse one.
void pushLevelMarker() {
  pushUndo(UNDO_MARKER, (void *)(intptr_t)CONTRADICTION.flag);
  pushUndo(UNDO_MARKER, CONTRADICTION.dag.left.dag);
  pushUndo(UNDO_MARKER, CONTRADICTION.dag.right.dag);
  pushUndo(UNDO_MARKER, topDAGStack);
}

// Popped records are handed straight back to the pool: nothing reads a
// record after its revert.
static inline UndoRec *popUndo() {
  UndoRec *r = undos;
  if (!r) panic("undoRestore. No level marker on undo stack.\n");
  undos = r->next;
  r->next = pundoalloc;
  pundoalloc = r;
  return r;
}

static void undoLitdagnode(Lit *L) { L->dagnode = nullptr; }

// The halves are still linked: they were linked by the record's own forward
// change and everything pushed after it has been reverted already. The bit is
// cleared even if a duplicate of the clause stays behind.
static void undoNewBcls(PairofBinLitCls *p) {
  Lit *A = p->half2.lit, *B = p->half1.lit;
  clearBclauseBit(A->index, B->index);
  removeBucket(A, B->index);
  removeBucket(B, A->index);
  unlinkNode(&p->half1);
  A->numBcls--;
  unlinkNode(&p->half2);
  B->numBcls--;
  p->half1.next = (BinLitCls *)ppbclalloc;
  p->half1.prev = nullptr;
  ppbclalloc = p;
}

void undoRestore() {
  UndoRec *r = popUndo();
  while (r->type != UNDO_MARKER) {
    switch (r->type) {
    case UNDO_LIT_VALUE:
      undoLitAssign((Lit *)r->ptr);
      break;
    case UNDO_NEW_BCLS:
      undoNewBcls((PairofBinLitCls *)r->ptr);
      break;
    case UNDO_CLAUSE_DETACH:
      undoClauseDetach((Clause *)r->ptr);
      break;
    case UNDO_BCLS_HIDE:
      undoBclauseHide((BinLitCls *)r->ptr);
      break;
    case UNDO_LIT_REMOVAL:
      undoLitRemoval((ClsLit *)r->ptr);
      break;
    // Pairs: r is the second record; the first sits right below it.
    case UNDO_LITCLS_MOVE: {
      Lit *O = (Lit *)r->ptr;
      LitCls *y = (LitCls *)popUndo()->ptr;
      moveClauseEntry(y, y->clslit->lit, O);
      break;
    }
    case UNDO_EQ_LINK: {
      Lit *L = (Lit *)r->ptr;
      L->eq = (Lit *)popUndo()->ptr;
      L->eqdagnode = &dagTrue;
      break;
    }
    case UNDO_LIT_DAGNODE:
      undoLitdagnode((Lit *)r->ptr);
      break;
    case UNDO_CLAUSE_DAG: {
      Clause *C = (Clause *)r->ptr;
      C->dag = (DAG *)popUndo()->ptr;
      break;
    }
    default:
      panic("undoRestore. Illegal type on undo stack.\n");
    }
    r = popUndo();
  }
  topDAGStack = (DAG *)r->ptr;
  CONTRADICTION.dag.right.dag = (DAG *)popUndo()->ptr;
  CONTRADICTION.dag.left.dag = (DAG *)popUndo()->ptr;
  CONTRADICTION.flag = popUndo()->ptr != nullptr;
}
