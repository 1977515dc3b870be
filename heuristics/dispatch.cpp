// Branch-literal dispatch and the simple heuristics 0 to 2, with the
// pure-literal step that every scanning heuristic applies first and the
// scratch structures of all heuristics (LITBUF, the satisfied set, the mark
// stack).
// Invariant: whenever a heuristic has scored at least one variable it returns
// a literal, so -1 always means that no active variable is left to choose.
// pairScore wraps for large counts and can then be negative, which is why
// the first scored variable is taken whatever its score, rather than by
// comparing against a starting best of -1.
#include <cassert>
#include <cstdint>
#include <new>

#include "driver/base.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"

int *LITBUF;
int LITBUFSIZE;

int satisfiedCount() {
  int n = 0;
  for (int c = 0; c < NCLAUSES; c++) n += clauseSatisfied(c);
  return n;
}

int findNext(int level) {
  switch (FINDNEXTFN) {
  case 0:
    return findNext0(level);
  case 1:
    return findNext1(level);
  case 2:
    return findNext2(level);
  case 3:
    return findNext3(level);
  case 4:
    return findNext4(level);
  case 5:
    return findNext5(level);
  default:
    panic("findnextfn = %d Illegal value.", FINDNEXTFN);
  }
}

bool pureLiteralStep(int k, bool leftIsTrueLit) {
  assert(k >= 0 && k < NVARS);
  Lit *N = &THELITS[2 * k];
  Lit *P = neg(N);
  assert(isActiveLit(N) && isActiveLit(P));
  Lit *pure;
  if (N->numBcls + N->numncls == 1)
    pure = P; // also a variable without any clause: P becomes true
  else if (P->numBcls + P->numncls == 1)
    pure = N;
  else
    return false;
  pureReductions++;
  pushupstack(pure->index, pureDAG(leftIsTrueLit ? pure->index : P->index));
  return true;
}

int chooseSide(int x) {
  return THELITS[x ^ 1].numBcls < THELITS[x].numBcls ? x ^ 1 : x;
}

int findNext0(int) {
  for (int k = 0; k < NVARS; k++)
    if (isActiveLit(&THELITS[2 * k])) return 2 * k;
  return -1;
}

// Score on binary counts; on equal scores a strictly larger score on the
// n-ary counts replaces the choice, so the earlier variable otherwise stays.
int findNext1(int) {
  int best = -1, result = -1;
  for (int k = 0; k < NVARS; k++) {
    Lit *N = &THELITS[2 * k];
    if (!isActiveLit(N)) continue;
    if (pureLiteralStep(k, false)) continue;
    Lit *P = neg(N);
    int score = pairScore(N->numBcls, P->numBcls);
    bool better = result < 0 || score > best; // first scored: always taken
    if (!better && score == best) {
      Lit *R = &THELITS[result];
      better = pairScore(R->numncls, neg(R)->numncls) <
               pairScore(N->numncls, P->numncls);
    }
    if (better) {
      best = score;
      result = chooseSide(N->index);
    }
  }
  return result;
}

// The best-scored variables are collected in LITBUF and one is drawn at
// random; FibRand is drawn exactly once when there is any candidate.
int findNext2(int) {
  int best = -1, ties = 0;
  for (int k = 0; k < NVARS; k++) {
    Lit *N = &THELITS[2 * k];
    if (!isActiveLit(N)) continue;
    if (pureLiteralStep(k, true)) continue;
    int score = pairScore(N->numBcls, neg(N)->numBcls);
    if (ties == 0 || score > best) { // first scored: always taken
      best = score;
      LITBUF[0] = N->index;
      ties = 1;
    } else if (score == best) {
      LITBUF[ties++] = N->index;
    }
  }
  if (ties == 0) return -1;
  assert(ties <= LITBUFSIZE);
  return chooseSide(LITBUF[FibRand() % ties]);
}

void initHeur() {
  // The record like its arrays: a failure is the numbered panic, not an
  // exception out of the solver.
  satStamp = (uint32_t *)callocOrPanic((uint64_t)(NCLAUSES > 0 ? NCLAUSES : 0),
                                       sizeof(uint32_t), 28);
  satEpoch = 1;
  numLookMarks = 0;
  // Heuristic 2 needs one entry per variable, heuristic 5 one per search
  // level, and DPL's levels run up to NACTIVELITS / 2 + 1.
  LITBUFSIZE = NVARS > NACTIVELITS / 2 + 2 ? NVARS : NACTIVELITS / 2 + 2;
  LITBUF = (int *)allocOrPanic((uint64_t)LITBUFSIZE, sizeof(int), 15);
  for (int i = 0; i < LITBUFSIZE; i++) LITBUF[i] = -1;
}
