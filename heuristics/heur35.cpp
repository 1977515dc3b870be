// Heuristics 3 and 5: score a variable by how many 3-clauses each of its
// values would reduce to binary clauses (the same one-step walk as the
// lookahead, counting only). Pure literals are propagated at once, so later
// variables are scored on the propagated theory. Heuristic 5 remembers its
// last choice per level in LITBUF and skips that variable next time.
#include <cassert>

#include "heuristics/heuristics.h"
#include "inference/inference.h"

// Clauses reduced to binary clauses when A is false: reached through every
// partner of A (the complement first), a clause satisfied by a partner is
// not counted, one reached through two falsified literals counts twice.
int newBinCount(Lit *A) {
  markSatisfiedClauses(A);
  int count = 0;
  for (BinLitCls *e = &A->bclauses; e->next; e = e->next) {
    Lit *R = neg(e->lit);
    for (LitCls *lc = R->nclauses.next; lc->next; lc = lc->next)
      if (lc->clause->len == 3 && !clauseSatisfied(lc->clause->num)) count++;
  }
  clearSatisfied();
  return count;
}

// A literal with no binary clause but the tautology counts its num3cls
// without a walk. Equal scores: a strictly larger num3cls score replaces.
int findNext3(int) {
  int best = -1, result = -1;
  for (int k = 0; k < NVARS; k++) {
    Lit *N = &THELITS[2 * k];
    if (!isActiveLit(N)) continue;
    if (pureLiteralStep(k, false)) {
      propagateStacks();
      continue;
    }
    Lit *P = neg(N);
    int cP = P->numBcls <= 1 ? P->num3cls : newBinCount(P);
    int cN = N->numBcls <= 1 ? N->num3cls : newBinCount(N);
    int score = pairScore(cP, cN);
    bool better = result < 0 || score > best; // first scored: always taken
    if (!better && score == best) {
      Lit *R = &THELITS[result];
      better = pairScore(R->num3cls, neg(R)->num3cls) <
               pairScore(N->num3cls, P->num3cls);
    }
    if (better) {
      best = score;
      result = chooseSide(N->index);
    }
  }
  return result;
}

// Scores variable k for heuristic 5 (a pure variable is propagated instead);
// a strictly higher score than best replaces the choice.
static void scoreVariable5(int k, int *best, int *result) {
  Lit *N = &THELITS[2 * k];
  if (pureLiteralStep(k, false)) {
    propagateStacks();
    return;
  }
  Lit *P = neg(N);
  int score = pairScore(newBinCount(P), newBinCount(N));
  if (*result < 0 || score > *best) { // first scored: always taken
    *best = score;
    *result = chooseSide(N->index);
  }
}

// Always walks; the first of equal scores stays. LITBUF[level] is written at
// every call, 0 when nothing was chosen, and never reset during the run.
// The skip of the last choice only steers among open variables: when that
// variable is the only one left open it is taken again, since -1 would pass
// a theory with open clauses off as a model.
int findNext5(int level) {
  assert(level >= 0 && level < LITBUFSIZE);
  int best = -1, result = -1;
  int skipped = LITBUF[level];
  for (int k = 0; k < NVARS; k++) {
    if (!isActiveLit(&THELITS[2 * k]) || k == skipped) continue;
    scoreVariable5(k, &best, &result);
  }
  if (result < 0 && skipped >= 0 && skipped < NVARS &&
      isActiveLit(&THELITS[2 * skipped]))
    scoreVariable5(skipped, &best, &result);
  LITBUF[level] = result / 2;
  return result;
}
