// Literal and clause tables, and the cross-link records that tie every n-ary
// clause to its literals. Each occurrence of a literal in a clause is one
// ClsLit/LitCls pair naming each other; the pairs come from two blocks sized
// once from the input (one record per input literal occurrence), so taking a
// record never allocates and the blocks cannot run dry in a correct run.
#include <cassert>
#include <climits>
#include <cstdint>

#include "driver/base.h"
#include "theory/theory.h"

int NVARS;
int NLITS;
int NCLAUSES;
int NACTIVELITS;
Lit *THELITS;
Clause *THECLAUSES;
CLAUSELIST *lenNclauses[NLENSLOTS];

static ClsLit *pclalloc; // next record of the block
int numclslits = -1;
static LitCls *plcalloc; // next record of the block
int numlitcls = -1;

Lit *findEqRoot(Lit *L) {
  while (L->eq != L) L = L->eq;
  return L;
}

// Every input literal occurrence, units and binaries included: the blocks are
// deliberately a little larger than the n-ary clauses need. Panics with the
// block's own allocation message when the total does not fit an int count.
static int inputOccurrences(int failno) {
  uint64_t total = 0;
  for (int n = 1; n < NLENSLOTS; n++)
    for (CLAUSELIST *cl = lenNclauses[n]; cl; cl = cl->next)
      total += (uint64_t)cl->len;
  if (total > (uint64_t)INT_MAX)
    panic("Memory Allocation Failure #%d\n", failno);
  return (int)total;
}

void MakeClsLitStore() {
  numclslits = inputOccurrences(16);
  pclalloc = (ClsLit *)allocOrPanic((uint64_t)numclslits, sizeof(ClsLit), 16);
}

void MakeLitClsStore() {
  numlitcls = inputOccurrences(26);
  plcalloc = (LitCls *)allocOrPanic((uint64_t)numlitcls, sizeof(LitCls), 26);
}

static ClsLit *allocClsLit() {
  if (numclslits < 0) MakeClsLitStore();
  if (numclslits == 0)
    panic("Ran out of ClsLit Structures...this shouldn't happen!\n");
  numclslits--;
  return pclalloc++;
}

static LitCls *allocLitCls() {
  if (numlitcls < 0) MakeLitClsStore();
  if (numlitcls == 0)
    panic("Error, ran out of LitCls Structures...this shouldn't happen!\n");
  numlitcls--;
  return plcalloc++;
}

// The clause's lits list keeps the input order; each literal's nclauses list
// holds its clauses newest first.
void addNaryClause(CLAUSELIST *orig, const int *lits, int len, int clsnum) {
  assert(len >= 3 && clsnum >= 0);
  Clause *C = &THECLAUSES[clsnum];
  C->len = len;
  C->orig = orig;
  for (int i = 0; i < len; i++) {
    assert(lits[i] >= 0 && lits[i] < NLITS);
    Lit *L = &THELITS[lits[i]];
    L->numncls++;
    if (len == 3) L->num3cls++;
    ClsLit *x = allocClsLit();
    LitCls *y = allocLitCls();
    x->litcls = y;
    y->clslit = x;
    x->lit = L;
    y->clause = C;
    x->next = &C->litsEnd;
    x->prev = C->litsEnd.prev;
    C->litsEnd.prev->next = x;
    C->litsEnd.prev = x;
    linkFront(&L->nclauses, y);
  }
}
