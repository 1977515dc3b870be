// Undo trail: one record per search-time change, reverted strictly newest
// first, so each revert finds the theory exactly as its forward change left
// it. A level marker (four records) closes each branch's changes and saves
// the conflict record and the DAG cursor. Records are recycled through a pool
// refilled in blocks; nothing is freed.
#include <cstdint>

#include "driver/driver.h"
#include "theory/theory.h"

UndoRec *undos;
UndoRec *pundoalloc;

void Makeundorecstore() {
  uint64_t n = 10 * (uint64_t)(NLITS > 0 ? NLITS : 0);
  if (n == 0) n = 1; // a problem without variables still gets a record
  UndoRec *r = (UndoRec *)allocOrPanic(n, sizeof(UndoRec), 27);
  for (uint64_t i = 0; i < n; i++) r[i] = {&r[i + 1], 0, nullptr};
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

void undoLitAssign(Lit *L) {
  L->value = LIT_UNASSIGNED;
  L->level = 0;
  neg(L)->value = LIT_UNASSIGNED;
  neg(L)->level = 0;
}

void undoLitdagnode(Lit *L) { L->dagnode = nullptr; }

// The halves are still linked: they were linked by the record's own forward
// change and everything pushed after it has been reverted already. The bit is
// cleared even if a duplicate of the clause stays behind.
void undoNewBcls(PairofBinLitCls *p) {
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

// UNDO_CLAUSE_DETACH: the clause goes back on its literals' lists, walked last
// to first so that each list ends up as it was before.
static void undoClauseRemoval(Clause *C) {
  C->active = 1;
  for (ClsLit *x = C->litsEnd.prev; x->prev; x = x->prev) {
    Lit *L = x->lit;
    linkFront(&L->nclauses, x->litcls);
    L->numncls++;
    if (C->len == 3) L->num3cls++;
  }
}

// UNDO_LIT_REMOVAL: the length change is applied to the literals still on the
// clause before the returning one is relinked (at the front, not its old
// place).
static void undoLitRemoval(ClsLit *x) {
  Clause *C = x->litcls->clause;
  C->len++;
  if (C->len == 4 || C->len == 3) {
    int delta = C->len == 4 ? -1 : 1;
    for (ClsLit *y = C->lits.next; y->next; y = y->next)
      y->lit->num3cls += delta;
  }
  linkFront(&C->lits, x);
}

// UNDO_LITCLS_MOVE: the clause entry y moves back from its present literal to
// O.
static void undoLitClsMove(LitCls *y, Lit *O) {
  int three = y->clause->len == 3;
  Lit *P = y->clslit->lit;
  unlinkNode(y);
  P->numncls--;
  P->num3cls -= three;
  y->clslit->lit = O;
  linkFront(&O->nclauses, y);
  O->numncls++;
  O->num3cls += three;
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
      undoClauseRemoval((Clause *)r->ptr);
      break;
    case UNDO_BCLS_HIDE: {
      BinLitCls *h = (BinLitCls *)r->ptr;
      Lit *owner = h->twin->lit;
      linkFront(&owner->bclauses, h);
      owner->numBcls++;
      break;
    }
    case UNDO_LIT_REMOVAL:
      undoLitRemoval((ClsLit *)r->ptr);
      break;
    // Pairs: r is the second record; the first sits right below it.
    case UNDO_LITCLS_MOVE: {
      Lit *O = (Lit *)r->ptr;
      undoLitClsMove((LitCls *)popUndo()->ptr, O);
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
