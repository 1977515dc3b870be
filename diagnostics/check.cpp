// Consistency checks of the cross-linked theory: list counters against the
// lists, clause entries against their twins, binary lists against the bit
// matrix, hash chains, clause lengths, and a replay of the input clauses over
// the current assignment. Each prints what it finds and returns the number of
// problems; none of them changes the theory (printfalseClauses assigns, but
// only above a level marker of its own, which it undoes before returning).
#include <cstdlib>

#include "diagnostics/diagnostics.h"
#include "driver/base.h"
#include "search/search.h"

// checkClauses' marks of a literal's partners: one byte per literal, cleared
// after each literal. Kept between calls, because the checks may run at every
// search level and the checked allocator never forgets what it handed out.
static uint8_t *partnerMark;
static int partnerMarkCap;

static int dimacs(const Lit *L) { return indexToDimacs(L->index); }

static void ensurePartnerMark() {
  if (partnerMarkCap >= NLITS && partnerMark) return;
  uint8_t *m = (uint8_t *)callocOrPanic((uint64_t)NLITS, 1, 30);
  free(partnerMark);
  partnerMark = m;
  partnerMarkCap = NLITS;
}

// Each entry on C's lits names a LitCls that names C and the entry back, and
// len counts the entries.
static int checkClauseLinks(const Clause *C) {
  int problems = 0, n = 0;
  for (ClsLit *x = C->lits.next; x->next; x = x->next) {
    n++;
    LitCls *y = x->litcls;
    if (!y || y->clause != C || y->clslit != x) {
      printf("Error, nary clause %d has lit %d linked incorrectly: %d!", C->num,
             dimacs(x->lit), y && y->clause ? y->clause->num : -1);
      problems++;
    }
  }
  if (C->len != n) {
    printf("Error, Clause length %d is wrong %d!", C->len, n);
    problems++;
  }
  return problems;
}

static int checkAllClauseLinks() {
  int problems = 0;
  for (int k = 0; k < NCLAUSES; k++)
    problems += checkClauseLinks(&THECLAUSES[k]);
  return problems;
}

int checkLitClauseNums() {
  int problems = 0;
  for (int i = 0; i < NLITS; i++) {
    Lit *L = &THELITS[i];
    if (!isActiveLit(L)) continue;
    int nb = 0, n3 = 0, nn = 0;
    for (BinLitCls *h = &L->bclauses; h->next; h = h->next) nb++;
    for (LitCls *y = L->nclauses.next; y->next; y = y->next) {
      nn++;
      if (y->clause->len == 3) n3++;
    }
    if (L->numBcls != nb) {
      printf("Lit %d. Incorrect number of Bclauses, numBcls=%d, actual=%d.\n",
             dimacs(L), L->numBcls, nb);
      printLit(L, stdout);
      problems++;
    }
    if (L->num3cls != n3) {
      printf("Lit %d. Incorrect number of 3clauses, num3cls=%d, actual=%d.\n",
             dimacs(L), L->num3cls, n3);
      printLit(L, stdout);
      problems++;
    }
    if (L->numncls != nn) {
      printf("Lit %d. Incorrect number of nclauses, numncls=%d, actual=%d.\n",
             dimacs(L), L->numncls, nn);
      printLit(L, stdout);
      problems++;
    }
  }
  return problems + checkAllClauseLinks();
}

// Between two active literals L and k, the bit of (L, k) is set exactly when k
// is on L's binary list; the head entry puts the complement on every list,
// matching the tautology bit.
int checkClauses() {
  int problems = 0;
  ensurePartnerMark();
  for (int i = 0; i < NLITS; i++) {
    Lit *L = &THELITS[i];
    if (!isActiveLit(L)) continue;
    for (BinLitCls *h = &L->bclauses; h->next; h = h->next) {
      if (!h->twin || h->twin->lit != L) {
        printf("Error, binary clause (%d,%d) is linked incorrectly: %d!",
               dimacs(L), dimacs(h->lit),
               h->twin && h->twin->lit ? dimacs(h->twin->lit) : 0);
        problems++;
      }
      partnerMark[h->lit->index] = 1;
    }
    for (int k = 0; k < NLITS; k++) {
      Lit *K = &THELITS[k];
      if (k == i || !isActiveLit(K)) continue;
      bool bit = haveBclause(i, k);
      if (bit && !partnerMark[k]) {
        printf("Error, binary clause (%d,%d) in hash table", dimacs(L),
               dimacs(K));
        printf(" but not on lits clause list!\n");
        printLit(L, stdout);
        printLit(K, stdout);
        problems++;
      } else if (!bit && partnerMark[k]) {
        printf("Error, binary clause (%d,%d) on lits clause list", dimacs(L),
               dimacs(K));
        printf(" but not in hash table!\n");
        problems++;
      }
    }
    for (BinLitCls *h = &L->bclauses; h->next; h = h->next)
      partnerMark[h->lit->index] = 0;
    for (LitCls *y = L->nclauses.next; y->next; y = y->next) {
      Lit *owner = y->clslit ? y->clslit->lit : nullptr;
      if (owner != L) {
        printf("Error, nary clause %d of lit %d is linked incorrectly: %d!",
               y->clause ? y->clause->num : -1, dimacs(L),
               owner ? dimacs(owner) : 0);
        problems++;
      }
    }
  }
  return problems + checkAllClauseLinks();
}

// An array bucket emptied by undo keeps its overflow chain, so an empty bucket
// with a next is reported but counted as a problem only when it is an
// overflow bucket: undo unlinks those, so an empty one is always a fault.
int checkHashTable() {
  int problems = 0, entries = 0, multi = 0, longest = 0;
  for (int i = 0; i < NLITS; i++) {
    Bucket *table = THELITS[i].bktable;
    for (int b = 0; b < NBUCKETS; b++) {
      int size = 0;
      for (Bucket *k = &table[b]; k; k = k->next) {
        bool overflow = k != &table[b];
        if (k->key != -1) {
          size++;
        } else if (k->next || overflow) {
          printf("Hash table has empty entry in chain!\n");
          if (overflow) problems++;
        }
      }
      entries += size;
      if (size > 1) multi++;
      if (size > longest) longest = size;
    }
  }
  printf("Hash table has %d entries with %d multiple entry chains and max "
         "chain size %d\n\n",
         entries, multi, longest);
  return problems;
}

int checkClauseLens(const char *label, int n) {
  int problems = 0;
  for (int k = 0; k < NCLAUSES; k++) {
    Clause *C = &THECLAUSES[k];
    if (C->len >= 2) continue;
    printf("CheckClause Lens, In %s/%d: Clause %d has length less than 2 "
           "(%d).\n",
           label, n, C->num, C->len);
    printClause(C, stdout);
    printf("\n\n");
    printTheory(nullptr);
    problems++;
  }
  return problems;
}

// One pass over the input clauses, each literal judged by its representative.
// A clause with exactly one unassigned literal is unit: that literal's
// representative is made true here, at LEVEL, with an undo record.
static int falseClausesPass(bool *madeUnit) {
  int falsified = 0;
  for (int slot = 1; slot < NLENSLOTS; slot++) {
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      Lit *unitLit = nullptr, *unitRep = nullptr;
      bool satisfied = false, several = false;
      for (int k = 0; k < cl->len && !satisfied; k++) {
        Lit *L = &THELITS[cl->lits[k]];
        Lit *R = findEqRoot(L);
        if (R->value == LIT_TRUE)
          satisfied = true;
        else if (R->value == LIT_UNASSIGNED) {
          if (!unitRep) {
            unitLit = L;
            unitRep = R;
          } else {
            several = true;
          }
        }
      }
      if (satisfied || several) continue;
      if (!unitRep) {
        printf("Clause Falsified: ");
        printCLAUSELISTANDLEVELS(cl, stdout);
        falsified++;
        continue;
      }
      printf("Clause is Unit %d/%d: ", dimacs(unitLit), dimacs(unitRep));
      printCLAUSELISTANDLEVELS(cl, stdout);
      pushUndo(UNDO_LIT_VALUE, unitRep);
      setLitTrue(unitRep, LEVEL);
      *madeUnit = true;
    }
  }
  return falsified;
}

int printfalseClauses() {
  int falsified = 0, pass = 0;
  bool madeUnit = true;
  pushLevelMarker();
  while (madeUnit && falsified == 0) {
    madeUnit = false;
    printf("Checking %d time\n", ++pass);
    falsified += falseClausesPass(&madeUnit);
  }
  undoRestore();
  return falsified;
}
