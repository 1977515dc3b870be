// Prune-backs: what a NoGood proves for earlier levels whose first branch is
// still open, kept as forced records by level until that level's second
// branch asserts them (DoForces) or the level is left (emptyFatL).
// Invariant: all records of one fact share one NoGood copy, owned by the
// single record marked final (the one at the lowest level, left last).
#include <cassert>

#include "driver/base.h"
#include "inference/inference.h"
#include "proof/proof.h"
#include "search/search.h"

ForcedRec *pFRalloc = nullptr;

static const int FORCEDRECCHUNK = 200;

// Every record keeps a DAG_NOGOOD reason node for its whole life; only the
// NoGood it points to changes.
static void MakeForcedRecstore() {
  ForcedRec *chunk =
      (ForcedRec *)allocOrPanic(FORCEDRECCHUNK, sizeof(ForcedRec), 13);
  for (int k = 0; k < FORCEDRECCHUNK; k++) {
    ForcedRec *r = &chunk[k];
    r->lit = -1;
    r->lit2 = -1;
    r->final = 0;
    r->reason.type = DAG_NOGOOD;
    r->reason.mark = 0;
    r->reason.walk = 0;
    r->reason.top = 0;
    r->reason.second = 0;
    r->reason.left.ng = nullptr;
    r->reason.right.dag = nullptr;
    r->reason.next = nullptr;
    r->reason.lv = 0;
    r->reason.pend = -1;
    r->next = k + 1 < FORCEDRECCHUNK ? &chunk[k + 1] : nullptr;
  }
  pFRalloc = chunk;
}

static void addRecord(int lit, int lit2, int level, NoGood *n, uint8_t final) {
  assert(level >= 1 && levelInTables(level));
  if (!pFRalloc) MakeForcedRecstore();
  ForcedRec *r = pFRalloc;
  assert(r->reason.type == DAG_NOGOOD);
  pFRalloc = r->next;
  r->reason.left.ng = n;
  r->reason.top = highestLevel(n);
  r->reason.second = highestLevelBelow(n, r->reason.top);
  if (PROOF) r->reason.lv = nogoodLevels(n);
  r->final = final;
  r->lit = lit;
  r->lit2 = lit2;
  r->next = dplForcesAtLevel[level];
  dplForcesAtLevel[level] = r;
}

void addForcedLiteral(int lit, int level, NoGood *n) {
  addRecord(lit, -1, level, n, 0);
}

void addFinalForcedLiteral(int lit, int level, NoGood *n) {
  addRecord(lit, -1, level, n, 1);
}

void addForcedBcls(int lit, int lit2, int level, NoGood *n) {
  addRecord(lit, lit2, level, n, 0);
}

void addFinalForcedBcls(int lit, int lit2, int level, NoGood *n) {
  addRecord(lit, lit2, level, n, 1);
}

// The first level from lo (at least 1) to hi - 1 that is still in its first
// branch, or 0 when there is none.
static inline int firstOpenLevel(int lo, int hi) {
  for (int k = lo; k < hi; k++)
    if (!dpl2ndBranch[k]) return k;
  return 0;
}

static inline bool openLevelIn(int lo, int hi) {
  return firstOpenLevel(lo, hi) != 0;
}

// lit is refuted by the levels of n. Above n's highest level m (and below
// bound) its complement holds outright; between n's two highest levels it
// holds only together with the negation of m's branch literal, as a binary
// clause. Only levels in their first branch get records: those are the ones
// the search will come back to for a second branch. n is only read.
void DoPruneBacks(NoGood *n, int lit, int bound) {
  // level 0 has no literal, and nothing lies below it
  assert((lit >= 0 || bound == 0) && levelInTables(bound));
  int x = lit ^ 1;
  int m = highestLevel(n);
  if (PROOF) {
    // the records' clause outlives the branch whose lemmas it rests on, and
    // lives as long as the shallowest level it is recorded for: the first
    // open one between the two highest levels of n, else above them
    int lowest = firstOpenLevel(highestLevelBelow(n, m) + 1, m);
    if (!lowest) lowest = firstOpenLevel(m + 1, bound);
    if (lowest) proofRecord(n->bits, n->level, lit, lowest);
  }
  if (openLevelIn(m + 1, bound)) {
    NoGood *L = getNoGood(m);
    copyNoGood(n, L);
    bool first = true;
    for (int k = m + 1; k < bound; k++) {
      if (dpl2ndBranch[k]) continue;
      forcedlitsAdded++;
      if (first)
        addFinalForcedLiteral(x, k, L);
      else
        addForcedLiteral(x, k, L);
      first = false;
    }
  }
  int m2 = highestLevelBelow(n, m);
  if (openLevelIn(m2 + 1, m)) {
    NoGood *B = getNoGood(m2);
    copyNoGood(n, B);
    int y = dplLevelToLit[m] ^ 1;
    bool first = true;
    for (int k = m2 + 1; k < m; k++) {
      if (dpl2ndBranch[k]) continue;
      forcedbclsAdded++;
      if (first)
        addFinalForcedBcls(x, y, k, B);
      else
        addForcedBcls(x, y, k, B);
      first = false;
    }
  }
}

// What DoPruneBacks records depends only on the NoGood's two highest levels,
// which the reason carries: when they say nothing would be recorded, the walk
// is skipped. A reason that must be walked (a pure literal below: the walk
// reports it) or that rests on a level above LEVEL (the walk's limit would
// cut it) takes the walk as always.
void literalPruneBack(int lit, DAG *reason) {
  if (!reason->walk && reason->top <= LEVEL &&
      !openLevelIn(reason->top + 1, LEVEL) &&
      !openLevelIn(reason->second + 1, reason->top)) {
#ifdef TARVIK_CHECKED
    NoGood *c = getNoGood(LEVEL);
    SearchDAG(reason, c);
    int m = highestLevel(c);
    if (m != reason->top || highestLevelBelow(c, m) != reason->second)
      panic("Reason levels %d,%d cached as %d,%d\n", m, highestLevelBelow(c, m),
            reason->top, reason->second);
    freeNoGood(c);
#endif
    return;
  }
  NoGood *n = getNoGood(LEVEL);
  SearchDAG(reason, n);
  DoPruneBacks(n, lit, LEVEL);
  freeNoGood(n);
}

// Asserts every record of level (newest first) and keeps it on the applied
// list: its reason node is now the reason of what it asserted. A conflict
// does not stop the pass; the propagation that follows sees it. The proof
// has the record's clause already: the assertion is a unit step of it.
void DoForces(int level) {
  assert(levelInTables(level) && dpl2ndBranch[level]); // second branches only
  while (ForcedRec *r = dplForcesAtLevel[level]) {
    dplForcesAtLevel[level] = r->next;
    if (r->lit2 == -1) {
      if (THELITS[r->lit].value != LIT_TRUE) {
        forcedlits++;
        proofUnitStep = 1;
        pushupstack(r->lit, &r->reason);
        proofUnitStep = 0;
      }
    } else if (!haveBclause(r->lit, r->lit2)) {
      proofUnitStep = 1;
      pushbclsstack(r->lit, r->lit2, &r->reason);
      proofUnitStep = 0;
      forcedbcls++;
    }
    r->next = dplOldForcesAtLevel[level];
    dplOldForcesAtLevel[level] = r;
  }
}

// Releases both lists of level. A final record returns its NoGood whether or
// not it was asserted: its sibling records lie at deeper levels, which were
// left (and released) before this one.
void emptyFatL(int level) {
  assert(levelInTables(level));
  while (ForcedRec *r = dplForcesAtLevel[level]) {
    dplForcesAtLevel[level] = r->next;
    if (r->final) freeNoGood(r->reason.left.ng);
    r->next = pFRalloc;
    pFRalloc = r;
  }
  while (ForcedRec *r = dplOldForcesAtLevel[level]) {
    dplOldForcesAtLevel[level] = r->next;
    if (r->final) freeNoGood(r->reason.left.ng);
    r->next = pFRalloc;
    pFRalloc = r;
  }
}
