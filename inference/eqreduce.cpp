// Equality reduction: merges a literal x into a representative r that it is
// equivalent to. x's n-ary clauses are rewritten in place to speak of r, and
// x's binary clauses leave their partners' lists (r already has the matching
// clauses, the store being closed under resolution). The caller merges the
// complements as well. Classes are trees of eq links; a representative's
// eqdagnode is always &dagTrue.
#include <cassert>

#include "driver/base.h"
#include "inference/inference.h"
#include "proof/proof.h"
#include "theory/theory.h"

// d is the reason of the stored clause by which x implies r. The search form
// records every change and every rewritten clause takes d into its reason;
// the preprocessing form records nothing (eqdagnode stays &dagTrue).
template <bool Search> static void makeeqBody(Lit *x, Lit *r, DAG *d) {
  assert(r->eq == r && x != r && x != neg(r));
  if (x->value != LIT_UNASSIGNED) return;
  if constexpr (Search) {
    // search form only: a literal waiting to become true or false is left
    // alone
    if (upstack->in[x->index] || upstack->in[x->index ^ 1]) return;
    pushUndo(UNDO_EQ_LINK, x->eq); // search: the link with its reason
    pushUndo(UNDO_EQ_LINK, x);
  }
  x->eq = r;
  if constexpr (Search) x->eqdagnode = d;
  // The next entry is taken first: e may leave x's list below.
  LitCls *next;
  for (LitCls *e = x->nclauses.next; e->next; e = next) {
    next = e->next;
    Clause *C = e->clause;
    bool hasR = false, hasNegR = false;
    for (ClsLit *c = C->lits.next; c->next; c = c->next) {
      if (c->lit == r) hasR = true;
      if (c->lit == neg(r)) hasNegR = true;
    }
    if (hasR) {
      // x and r both in C: drop x, whose entry stays on x's own list
      if constexpr (Search) pushUndo(UNDO_LIT_REMOVAL, e->clslit); // search
      removeLitFromClause(C, e->clslit);
      if (PROOF) proofMergeDrop(C->num);
      if constexpr (Search) { // search form: the clause takes d into its reason
        pushUndo(UNDO_CLAUSE_DAG, C->dag);
        pushUndo(UNDO_CLAUSE_DAG, C);
        C->dag = andDAG(C->dag, d);
      }
      if (C->len == 2) convertToBinaryClause<Search>(C);
    } else if (hasNegR) {
      // r and -r both in C: satisfied
      if constexpr (Search) pushUndo(UNDO_CLAUSE_DETACH, C); // search
      detachClause(C);
    } else {
      if constexpr (Search) { // search form: the move with its old owner
        pushUndo(UNDO_LITCLS_MOVE, e);
        pushUndo(UNDO_LITCLS_MOVE, x);
      }
      moveClauseEntry(e, x, r);
      if constexpr (Search) { // search form: the clause takes d into its reason
        pushUndo(UNDO_CLAUSE_DAG, C->dag);
        pushUndo(UNDO_CLAUSE_DAG, C);
        C->dag = andDAG(C->dag, d);
      }
    }
  }
  // x's clauses with unassigned partners stop being seen from the partners;
  // those whose partner has a value stay, as unit propagation leaves them.
  for (BinLitCls *q = x->bclauses.next; q->next; q = q->next) {
    Lit *z = q->lit;
    if (z->value != LIT_UNASSIGNED) continue;
    if constexpr (Search) pushUndo(UNDO_BCLS_HIDE, q->twin); // search
    hideBclauseHalf(q->twin, z);
  }
}

void makeeq(Lit *x, Lit *r, DAG *d) { makeeqBody<true>(x, r, d); }
void makeeqNoUndo(Lit *x, Lit *r) { makeeqBody<false>(x, r, &dagTrue); }

// Reason why literal l equals its representative: the AND of the reasons of
// every link on its path, the nearer link as the right operand.
DAG *computeLitEqdagnode(int l) {
  Lit *L = &THELITS[l];
  DAG *acc = L->eqdagnode;
  for (Lit *n = L->eq; n->eq != n; n = n->eq) acc = andDAG(n->eqdagnode, acc);
  return acc;
}
