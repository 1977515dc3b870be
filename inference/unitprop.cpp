// Unit propagation: makes a representative literal true together with every
// literal it implies through a stored binary clause, removes what they
// satisfy and shortens the clauses that hold their complements. Because the
// store is closed under resolution, the list of the complement is the whole
// implication. Three separate walks: every implied literal is true before any
// clause is touched, so a clause with one true and one false literal is
// removed as satisfied, never shortened.
#include <cassert>

#include "driver/driver.h"
#include "inference/inference.h"
#include "search/search.h"

// The preprocessing form of assignLit: no undo records, reason &dagTrue.
static void assignLitNoUndo(Lit *y) {
  setLitTrue(y, LEVEL);
  y->dagnode = &dagTrue;
}

// Pre: a is a representative whose dagnode holds the reason it is to become
// true. Every walk goes over -a's binary list from its head entry (which
// names a itself) to the last real entry.
void UnitProp(int a) {
  Lit *A = &THELITS[a];
  Lit *N = neg(A);
  if (A->value == LIT_TRUE) return;
  if (A->value == LIT_FALSE) {
    setContradiction(A->dagnode, N->dagnode); // search form: both reasons
    return;
  }
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *y = p->lit;
    if (upstack->in[y->index ^ 1]) {
      // search form: the implied literal's reason against its complement's
      setContradiction(andDAG(A->dagnode, p->dag), neg(y)->dagnode);
      return;
    }
    assignLit(y, andDAG(A->dagnode, p->dag)); // search form: undo, reason
  }
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *y = p->lit;
    while (y->nclauses.next != &y->nclausesEnd) {
      Clause *C = y->nclauses.next->clause;
      pushUndo(UNDO_CLAUSE_DETACH, C); // search form: undo record
      detachClause(C);
    }
    for (BinLitCls *q = y->bclauses.next; q->next; q = q->next) {
      Lit *z = q->lit;
      if (z->value == LIT_UNASSIGNED) {
        pushUndo(UNDO_BCLS_HIDE, q->twin); // search form: undo record
        hideBclauseHalf(q->twin, z);
      }
    }
  }
  // F's own entry n stays on F's list (F is false), so the walk over that
  // list is safe; a clause detached at two literals has left the lists of
  // its other literals, so a second false literal no longer finds it.
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *F = neg(p->lit);
    for (LitCls *n = F->nclauses.next; n->next; n = n->next) {
      Clause *C = n->clause;
      ClsLit *x = n->clslit;
      pushUndo(UNDO_LIT_REMOVAL, x); // search form: undo record
      removeLitFromClause(C, x);
      // search form: the clause's reason covers every literal it lost
      pushUndo(UNDO_CLAUSE_DAG, C->dag);
      pushUndo(UNDO_CLAUSE_DAG, C);
      C->dag = andDAG(C->dag, andDAG(p->dag, A->dagnode));
      if (C->len == 2) {
        int f = C->lits.next->lit->index, g = C->lits.next->next->lit->index;
        pushbclsstack(f, g, C->dag); // search form: queue with its reason
        pushUndo(UNDO_CLAUSE_DETACH, C);
        detachClause(C);
      } else if (DOHYP) { // search form: hits only when DOHYP is set
        usAdd(clsToChk, C->num);
      }
    }
  }
}

void UnitPropNoUndo(int a) {
  Lit *A = &THELITS[a];
  Lit *N = neg(A);
  if (A->value == LIT_TRUE) return;
  if (A->value == LIT_FALSE) {
    setContradiction(&dagTrue, &dagTrue); // preprocessing: no reasons
    return;
  }
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *y = p->lit;
    if (upstack->in[y->index ^ 1]) {
      // preprocessing: no reasons
      setContradiction(&dagTrue, &dagTrue);
      return;
    }
    assignLitNoUndo(y); // preprocessing: no undo, reason &dagTrue
  }
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *y = p->lit;
    while (y->nclauses.next != &y->nclausesEnd) {
      Clause *C = y->nclauses.next->clause;
      detachClause(C); // preprocessing: no undo record
    }
    for (BinLitCls *q = y->bclauses.next; q->next; q = q->next) {
      Lit *z = q->lit;
      if (z->value == LIT_UNASSIGNED) {
        hideBclauseHalf(q->twin, z); // preprocessing: no undo record
      }
    }
  }
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *F = neg(p->lit);
    for (LitCls *n = F->nclauses.next; n->next; n = n->next) {
      Clause *C = n->clause;
      ClsLit *x = n->clslit;
      removeLitFromClause(C, x); // preprocessing: no undo record
      // preprocessing: the clause's reason stays &dagTrue
      if (C->len == 2) {
        convertToBinaryClauseNoUndo(C); // preprocessing: queue and detach
      } else {                          // preprocessing: hits always
        usAdd(clsToChk, C->num);
      }
    }
  }
}

// C has just shrunk to two literals: it leaves the n-ary theory and waits on
// pbclstack as a binary clause.
void convertToBinaryClauseNoUndo(Clause *C) {
  assert(C->len == 2);
  pushbclsstackNoUndo(C->lits.next->lit->index, C->lits.next->next->lit->index);
  detachClause(C);
}
