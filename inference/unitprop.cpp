// Unit propagation: makes a representative literal true together with every
// literal it implies through a stored binary clause, removes what they
// satisfy and shortens the clauses that hold their complements. Because the
// store is closed under resolution, the list of the complement is the whole
// implication. Three separate walks: every implied literal is true before any
// clause is touched, so a clause with one true and one false literal is
// removed as satisfied, never shortened.
#include <cassert>

#include "driver/base.h"
#include "inference/inference.h"
#include "search/search.h"

// Makes y true now, at LEVEL, with its reason (&dagTrue in preprocessing).
template <bool Search> static inline void assignLitBody(Lit *y, DAG *reason) {
  if constexpr (Search) pushUndo(UNDO_LIT_VALUE, y); // search form: undo
  setLitTrue(y, LEVEL);
  if constexpr (Search) pushUndo(UNDO_LIT_DAGNODE, y);
  y->dagnode = reason;
}

void assignLit(Lit *y, DAG *reason) { assignLitBody<true>(y, reason); }

// Pre: a is a representative whose dagnode holds the reason it is to become
// true. Every walk goes over -a's binary list from its head entry (which
// names a itself) to the last real entry.
template <bool Search> static void unitPropBody(int a) {
  Lit *A = &THELITS[a];
  Lit *N = neg(A);
  assert(A->eq == A);
  if (A->value == LIT_TRUE) return;
  if (A->value == LIT_FALSE) {
    // search form: both reasons; preprocessing: none
    setContradiction(Search ? A->dagnode : &dagTrue,
                     Search ? N->dagnode : &dagTrue);
    return;
  }
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *y = p->lit;
    if (upstack->in[y->index ^ 1]) {
      // search form: the implied literal's reason against its complement's
      if constexpr (Search)
        setContradiction(andDAG(A->dagnode, p->dag), neg(y)->dagnode);
      else
        setContradiction(&dagTrue, &dagTrue);
      return;
    }
    assignLitBody<Search>(y, Search ? andDAG(A->dagnode, p->dag) : &dagTrue);
  }
  for (BinLitCls *p = &N->bclauses; p->next; p = p->next) {
    Lit *y = p->lit;
    while (y->nclauses.next != &y->nclausesEnd) {
      Clause *C = y->nclauses.next->clause;
      if constexpr (Search) pushUndo(UNDO_CLAUSE_DETACH, C); // search: undo
      detachClause(C);
    }
    for (BinLitCls *q = y->bclauses.next; q->next; q = q->next) {
      Lit *z = q->lit;
      if (z->value == LIT_UNASSIGNED) {
        if constexpr (Search) pushUndo(UNDO_BCLS_HIDE, q->twin); // search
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
      if constexpr (Search) pushUndo(UNDO_LIT_REMOVAL, x); // search: undo
      removeLitFromClause(C, x);
      if constexpr (Search) {
        // search form: the clause's reason covers every literal it lost;
        // in preprocessing it stays &dagTrue
        pushUndo(UNDO_CLAUSE_DAG, C->dag);
        pushUndo(UNDO_CLAUSE_DAG, C);
        C->dag = andDAG(C->dag, andDAG(p->dag, A->dagnode));
      }
      if (C->len == 2)
        convertToBinaryClause<Search>(C);
      else if (!Search || DOHYP) // search form: hits only when DOHYP is set
        usAdd(clsToChk, C->num);
    }
  }
}

void UnitProp(int a) { unitPropBody<true>(a); }
void UnitPropNoUndo(int a) { unitPropBody<false>(a); }
