// Text dumps of literals, n-ary clauses, binary-clause partners and input
// clauses, for debugging. Literals print as DIMACS numbers and values as F, U,
// T. Nothing here changes the theory; the only state is the sort buffer of
// printBClauses, which grows to fit so that no partner is ever cut off.
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "driver/base.h"

// Partners of one literal, collected for sorting. Starts at 10000 entries and
// doubles whenever a literal has more.
static int *bclausesBuf;
static int bclausesCap;

static char valueChar(int v) {
  return v == LIT_FALSE        ? 'F'
         : v == LIT_TRUE       ? 'T'
         : v == LIT_UNASSIGNED ? 'U'
                               : '?';
}

static int dimacs(const Lit *L) { return indexToDimacs(L->index); }

// The complement of L has no binary clause besides its tautology entry.
static bool noRealBclause(const Lit *L) {
  return neg(L)->bclauses.next->next == nullptr;
}

static void printNClauses(const LitCls *first, FILE *f) {
  int k = 1;
  for (const LitCls *y = first; y->next; y = y->next) {
    fprintf(f, "%d.", k++);
    printLitCls(y, f);
    fprintf(f, "\n    ");
  }
}

void printLit(const Lit *L, FILE *f) {
  fprintf(f, "Lit %d[%c]\n", dimacs(L), valueChar(L->value));
  fprintf(f, "    Equivalent Lit = %d:[%c]\n", dimacs(L->eq),
          valueChar(L->eq->value));
  fprintf(f, "    Nary Clauses (%d), 3 Clauses (%d):\n    ", L->numncls,
          L->num3cls);
  printNClauses(L->nclauses.next, f);
  fprintf(f, "\n    Binary Clauses (%d):\n    ", L->numBcls);
  printBClauses(&L->bclauses, f);
  fprintf(f, "\n");
}

void printLitCls(const LitCls *y, FILE *f) {
  const Clause *C = y->clause;
  fprintf(f, "#%d [", C->num);
  for (ClsLit *x = C->lits.next; x->next; x = x->next)
    fprintf(f, "%d[%c], ", dimacs(x->lit), valueChar(x->lit->value));
  fprintf(f, "]");
}

static void growBclausesBuf(int need) {
  int cap = bclausesCap ? bclausesCap : 10000;
  while (cap < need) cap *= 2;
  if (cap == bclausesCap) return;
  int *buf = (int *)allocOrPanic((uint64_t)cap, sizeof(int), 31);
  free(bclausesBuf);
  bclausesBuf = buf;
  bclausesCap = cap;
}

void printBClauses(const BinLitCls *head, FILE *f) {
  int n = 0;
  for (const BinLitCls *h = head; h->next; h = h->next) n++;
  growBclausesBuf(n);
  n = 0;
  for (const BinLitCls *h = head; h->next; h = h->next)
    bclausesBuf[n++] = dimacs(h->lit);
  fprintf(f, "Number of Bclauses=%d\n", n);
  qsort(bclausesBuf, (size_t)n, sizeof(int), cmp);
  for (int k = 0; k < n; k++)
    fprintf(f, "%d[%c],", bclausesBuf[k],
            valueChar(THELITS[dimacsToIndex(bclausesBuf[k])].value));
}

// Descending order for qsort.
int cmp(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  return x > y ? -1 : x < y ? 1 : 0;
}

void printBinLitCls(const BinLitCls *h, FILE *f) {
  fprintf(f, "%d[%c,", dimacs(h->lit), valueChar(h->lit->value));
  if (noRealBclause(h->lit)) fprintf(f, "P");
  fprintf(f, "],");
}

void printClause(const Clause *C, FILE *f) {
  fprintf(f, "Clause %d/%d:\n", C->num, (int)C->active);
  fprintf(f, "[");
  for (ClsLit *x = C->lits.next; x->next; x = x->next)
    fprintf(f, "%d[%c], ", dimacs(x->lit), valueChar(x->lit->value));
  fprintf(f, "]\n\n");
}

// Standard output for a null path; a file that cannot be opened ends the
// process, as a dump asked for and not written would mislead.
static FILE *openDump(const char *path) {
  if (!path) return stdout;
  FILE *f = fopen(path, "w");
  if (!f) {
    printf("Cannot open dump file %s\n", path);
    exit(1);
  }
  return f;
}

static void closeDump(FILE *f) {
  if (f == stdout)
    fflush(f);
  else
    fclose(f);
}

void printTheory(const char *path) {
  FILE *f = openDump(path);
  for (int i = 0; i < NLITS; i++) printLit(&THELITS[i], f);
  for (int k = 0; k < NCLAUSES; k++) printClause(&THECLAUSES[k], f);
  closeDump(f);
}

void printLits(const char *path) {
  FILE *f = openDump(path);
  for (int i = 0; i < NLITS; i++)
    if (isActiveLit(&THELITS[i])) {
      printLit(&THELITS[i], f);
      fprintf(f, "\n");
    }
  closeDump(f);
}

void printParents(const Lit *L, FILE *f) {
  fprintf(f, "Parents of Lit %d\n", dimacs(L));
  for (const BinLitCls *h = &L->bclauses; h->next; h = h->next)
    if (noRealBclause(h->lit)) printLit(h->lit, f);
}

void printCLAUSELIST(const CLAUSELIST *cl, FILE *f) {
  printCLAUSEARRAY(cl->lits, cl->len, f);
}

void printCLAUSEARRAY(const int *lits, int len, FILE *f) {
  fprintf(f, "Len=%d, [", len);
  for (int k = 0; k < len; k++) fprintf(f, "%d,", indexToDimacs(lits[k]));
  fprintf(f, "]\n");
}

void printCLAUSELISTANDLEVELS(const CLAUSELIST *cl, FILE *f) {
  fprintf(f, "Len=%d, [", cl->len);
  for (int k = 0; k < cl->len; k++)
    fprintf(f, "%d/%d,", indexToDimacs(cl->lits[k]),
            dimacs(findEqRoot(&THELITS[cl->lits[k]])));
  fprintf(f, "]/[");
  for (int k = 0; k < cl->len; k++)
    fprintf(f, "%d,", findEqRoot(&THELITS[cl->lits[k]])->level);
  fprintf(f, "]\n");
}

void printOriginalClause(const Clause *C, FILE *f) {
  printCLAUSELISTANDLEVELS(C->orig, f);
}
