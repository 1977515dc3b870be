// Branching heuristics: the dispatch on FINDNEXTFN, the pure-literal step,
// heuristics 0 to 5 (4, the default, runs a binary-clause lookahead and then
// lets heuristic 2 choose) and the lagged Fibonacci generator for ties.
#pragma once

#include "theory/theory.h"

// ------------------------------------------------------------- dispatch
// heuristics/dispatch.cpp
extern int *LITBUF;    // heuristic 2's ties; heuristic 5's memory by level
extern int LITBUFSIZE; // max(NVARS, NACTIVELITS / 2 + 2)
// The clauses satisfied under the current lookahead assumption: clause c is
// one while satStamp[c] == satEpoch, so emptying the set is one increment.
extern uint32_t *satStamp; // [NCLAUSES]
extern uint32_t satEpoch;
void clearSatisfied();
inline bool clauseSatisfied(int c) { return satStamp[c] == satEpoch; }
// Members of the set; for checks and tests (it walks every stamp).
int satisfiedCount();

// A pair marked by the current lookahead side, on the mark stack
// lookMarks[0 .. numLookMarks - 1], newest last, with its reason; a mark
// whose reason went into the pair table (as a clause's would) has dag set to
// a private sentinel. A mark made by a side with the bit matrix sets its bit
// in one orientation only (see lookaheadSide) and keeps that bit's word and
// the mask that clears it; word1 is null for a mark whose bit is set both
// ways, as a clause's is.
struct LookMark {
  int lit1;
  int lit2;
  DAG *dag;
  uint32_t *word1; // the word holding the mark's one bit, or null
  uint32_t keep1;  // word1's bits but the mark's
};
extern LookMark *lookMarks;
extern int numLookMarks;
extern int lookMarksSize;
void GrowLookMarkStack();
// A side that queues nothing leaves bare marks instead: its bits alone, each
// recorded by its word, until unmarkBclauses.
extern int numBareMarks;
int lookMarkCount(); // marks of the current side, of either kind

// Returns a literal index, or -1 when no active variable is left to choose.
int findNext(int level);
int findNext0(int level);
int findNext1(int level);
int findNext2(int level);
int findNext3(int level); // heuristics/heur35.cpp
int findNext4(int level); // heuristics/lookahead.cpp
int findNext5(int level); // heuristics/heur35.cpp
void initHeur();

// Pure-literal step for variable k (N = THELITS[2k]): queues the pure literal
// with a DAG_PURE reason whose left is the literal made true when
// `leftIsTrueLit`, else the positive literal. True when it fired.
bool pureLiteralStep(int k, bool leftIsTrueLit);

// The literal of variable x / 2 that has fewer binary clauses; the negative
// one on equal counts.
int chooseSide(int x);

// a + b + 1024ab + 1 in wrapping 32-bit arithmetic, compared signed.
inline int pairScore(int a, int b) {
  uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
  return (int)(ua + ub + 1024u * ua * ub + 1u);
}

// --------------------------------------------------------------- random
// heuristics/fibrand.cpp
extern uint32_t anFibCoef[17];
extern int iFib, jFib;
extern uint32_t nFibSeed;
void FibSeed(int seed);
int FibRand(); // 0 .. 2^31 - 1

// ------------------------------------------------------------ lookahead
// heuristics/lookahead.cpp
// The satisfied set becomes (after a clear) every n-ary clause that a
// partner on A's binary list satisfies, so the clauses left uncounted when A
// is false.
void markSatisfiedClauses(Lit *A);
void lookaheadSide(Lit *A);
void markBclause(Lit *X, Lit *Y, DAG *d);
void unmarkBclauses();

// -------------------------------------------------------- heuristics 3, 5
// heuristics/heur35.cpp
int newBinCount(Lit *A);
