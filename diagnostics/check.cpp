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

// One table's slot i holding key: it lies in its home's run (no free slot,
// and no other slot with its key, between its home and it). Adds to the
// summary figures.
static int checkSlotPlace(uint64_t i, uint64_t home, uint64_t mask,
                          bool (*sameOrFree)(uint64_t j, uint64_t i),
                          uint64_t *displaced, uint64_t *longest,
                          const char *what) {
  uint64_t dist = (i - home) & mask;
  if (dist) (*displaced)++;
  if (dist > *longest) *longest = dist;
  for (uint64_t j = home; j != i; j = (j + 1) & mask)
    if (sameOrFree(j, i)) {
      printf("%s is out of place!\n", what);
      return 1;
    }
  return 0;
}

static bool pairSameOrFree(uint64_t j, uint64_t i) {
  return pairTable[j].key == pairTable[i].key || pairTable[j].key == PAIR_EMPTY;
}

// Every partner of every literal's set is another literal, found from its
// home, and has the literal in its own set.
static int checkPartnerSets() {
  int problems = 0;
  uint64_t entries = 0, longest = 0;
  for (int i = 0; i < NLITS; i++) {
    const PartnerSet *P = &partnerSets[i];
    uint32_t n = 0;
    forEachPartner(P, [&](uint32_t b) {
      n++;
      bool placed = true;
      if (P->mask != SET_ROW) {
        uint32_t *s = setFind(P, b);
        uint64_t k = s ? (uint64_t)(s - P->slots) : 0;
        uint64_t dist = (k - setHome(b, P->mask)) & P->mask;
        if (dist > longest) longest = dist;
        placed = s && *s == b;
      }
      if (b >= (uint32_t)NLITS || (int)b == i || (b ^ 1) == (uint32_t)i ||
          !placed || !setHas(&partnerSets[b], (uint32_t)i)) {
        printf("Partner set of %d has a bad entry %d!\n", indexToDimacs(i),
               b < (uint32_t)NLITS ? indexToDimacs((int)b) : 0);
        problems++;
      }
    });
    if (n != P->count) {
      printf("Partner set of %d counts %u entries but holds %u!\n",
             indexToDimacs(i), P->count, n);
      problems++;
    }
    entries += n;
  }
  printf("Partner sets have %llu entries, max distance %llu\n",
         (unsigned long long)entries, (unsigned long long)longest);
  return problems;
}

// Every used slot of the pair table names a pair of distinct literals, lies
// in its home's run and appears once; the partner sets, when the bits are
// kept there, hold each clause in both its literals' sets. Prints a summary
// per table: entries, those away from their home slot and the longest
// distance from home.
int checkHashTable() {
  int problems = partnerSets ? checkPartnerSets() : 0;
  uint64_t entries = 0, displaced = 0, longest = 0;
  for (uint64_t i = 0; pairTable && i <= pairMask; i++) {
    PairSlot *s = &pairTable[i];
    if (s->key == PAIR_EMPTY) continue;
    entries++;
    uint64_t lo = s->key & 0xffffffffu, hi = s->key >> 32;
    if (lo >= hi || hi >= (uint64_t)NLITS) {
      printf("Pair table slot %llu names no pair of literals!\n",
             (unsigned long long)i);
      problems++;
      continue;
    }
    char what[96];
    snprintf(what, sizeof what, "Pair table entry for (%d,%d)",
             indexToDimacs((int)lo), indexToDimacs((int)hi));
    problems += checkSlotPlace(i, pairHome(s->key), pairMask, pairSameOrFree,
                               &displaced, &longest, what);
  }
  if (entries != pairCount) {
    printf("Pair table counts %llu entries but holds %llu!\n",
           (unsigned long long)pairCount, (unsigned long long)entries);
    problems++;
  }
  printf("Hash table has %llu entries with %llu away from home and max "
         "distance %llu\n\n",
         (unsigned long long)entries, (unsigned long long)displaced,
         (unsigned long long)longest);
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
