// Equality reduction: merges a literal x into a representative r that it is
// equivalent to. x's n-ary clauses are rewritten in place to speak of r, and
// x's binary clauses leave their partners' lists (r already has the matching
// clauses, the store being closed under resolution). The caller merges the
// complements as well. Classes are trees of eq links; a representative's
// eqdagnode is always &dagTrue.
#include "driver/driver.h"
#include "inference/inference.h"
#include "theory/theory.h"

// Search form: d is the reason of the stored clause by which x implies r.
// Every change has its undo record; every rewritten clause takes d into its
// reason.
void makeeq(Lit *x, Lit *r, DAG *d) {
  if (x->value != LIT_UNASSIGNED) return;
  // differs: a literal waiting to become true or false is left alone
  if (upstack->in[x->index] || upstack->in[x->index ^ 1]) return;
  pushUndo(UNDO_EQ_LINK,
           x->eq); // differs: the link is recorded with its reason
  pushUndo(UNDO_EQ_LINK, x);
  x->eq = r;
  x->eqdagnode = d;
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
      pushUndo(UNDO_LIT_REMOVAL, e->clslit); // differs
      removeLitFromClause(C, e->clslit);
      pushUndo(UNDO_CLAUSE_DAG,
               C->dag); // differs: the clause takes d into its reason
      pushUndo(UNDO_CLAUSE_DAG, C);
      C->dag = andDAG(C->dag, d);
      if (C->len == 2) {
        // differs: the reason goes with the clause; the detach is recorded
        pushbclsstack(C->lits.next->lit->index, C->lits.next->next->lit->index,
                      C->dag);
        pushUndo(UNDO_CLAUSE_DETACH, C);
        detachClause(C);
      }
    } else if (hasNegR) {
      // r and -r both in C: satisfied
      pushUndo(UNDO_CLAUSE_DETACH, C); // differs
      detachClause(C);
    } else {
      pushUndo(UNDO_LITCLS_MOVE,
               e); // differs: the move is recorded with its old owner
      pushUndo(UNDO_LITCLS_MOVE, x);
      moveClauseEntry(e, x, r);
      pushUndo(UNDO_CLAUSE_DAG,
               C->dag); // differs: the clause takes d into its reason
      pushUndo(UNDO_CLAUSE_DAG, C);
      C->dag = andDAG(C->dag, d);
    }
  }
  // x's clauses with unassigned partners stop being seen from the partners;
  // those whose partner has a value stay, as unit propagation leaves them.
  for (BinLitCls *q = x->bclauses.next; q->next; q = q->next) {
    Lit *z = q->lit;
    if (z->value != LIT_UNASSIGNED) continue;
    pushUndo(UNDO_BCLS_HIDE, q->twin); // differs
    hideBclauseHalf(q->twin, z);
  }
}

// Preprocessing form: no undo records, no reasons (eqdagnode stays &dagTrue).
void makeeqNoUndo(Lit *x, Lit *r) {
  if (x->value != LIT_UNASSIGNED) return;
  x->eq = r;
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
      removeLitFromClause(C, e->clslit);
      // preprocessing: the clause is queued and detached with no reason
      if (C->len == 2) convertToBinaryClauseNoUndo(C);
    } else if (hasNegR) {
      detachClause(C);
    } else {
      moveClauseEntry(e, x, r);
    }
  }
  for (BinLitCls *q = x->bclauses.next; q->next; q = q->next) {
    Lit *z = q->lit;
    if (z->value != LIT_UNASSIGNED) continue;
    hideBclauseHalf(q->twin, z);
  }
}

// Reason why literal l equals its representative: the AND of the reasons of
// every link on its path, the nearer link as the right operand.
DAG *computeLitEqdagnode(int l) {
  Lit *L = &THELITS[l];
  DAG *acc = L->eqdagnode;
  for (Lit *n = L->eq; n->eq != n; n = n->eq) acc = andDAG(n->eqdagnode, acc);
  return acc;
}
