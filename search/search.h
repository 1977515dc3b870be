// Search: the recursive DPL procedure with its per-level tables, conflict
// analysis into NoGoods (bit sets of levels), backjumping, prune-backs and
// the forced records they leave for earlier levels. It runs the inference
// engine, which in turn reads LEVEL and starts literal prune-backs here, the
// cycle between the floors that the design asks for (inference/inference.h).
// The proof writer (proof/) is told the branches and NoGoods and asks back
// only the levels of a deep reason (reasonLevels).
#pragma once

#include "theory/theory.h"

struct UniqueSet;

// ------------------------------------------------------------------ DPL
// search/dpl.cpp. Levels run from 1; every per-level array holds 0 .. m + 1
// with m = NACTIVELITS / 2 (the deepest level DPL can reach).
struct ForcedRec;
extern int LEVEL;             // level of the working DPL call; 0 before
extern int *dplLevelToLit;    // literal set by the open branch of a level
extern uint8_t *dpl2ndBranch; // 1 while a level is in its second branch
extern ForcedRec **dplForcesAtLevel;    // recorded, not yet asserted
extern ForcedRec **dplOldForcesAtLevel; // asserted in the second branch
extern int HIGHESTBTLEVEL; // lowest backjump target since the last mark
extern int DEEPESTLEVEL;   // deepest branching level since the last mark
// Whether level L has its entry in every per-level array.
inline bool levelInTables(int L) { return L >= 0 && L < NACTIVELITS / 2 + 2; }

void initDPL();
// Returns the level the search must go back to (below `level`); 0 when no
// decision is behind the failure. Exits with 10 on a solution, and with 0
// after the time-out's report when a stop was requested (STOP_REQUESTED).
int DPL(int level);
void CheckSolution();
// search/stack.cpp: runs DPL(1) on a stack of its own, deep enough for
// NACTIVELITS / 2 + 2 levels.
int runDPL();

// --------------------------------------------------------------- NoGoods
// search/nogood.cpp
struct NoGood {
  int level;      // limit: holds only levels 0 .. level; -1 holds nothing
  int size;       // words in bits: (level + 32) / 32 when taken
  uint32_t *bits; // level L is bit L % 32 of word L / 32
  NoGood *next;   // pool link while free
  void print();
};

extern NoGood **pngsalloc;     // pool heads by size
extern int NOGOODALLOCFACTOR;  // NoGoods per chunk (200)
extern NoGood **noGoodAtLevel; // by level: the causes gathered for its subtree
extern DAG **markStack;
extern int topMarkStack, markStackSize, MARKALLOCFACTOR;
extern DAG **DFSStack;
extern int topDFSStack, DFSStackSize, DFSALLOCFACTOR;
extern UniqueSet *levelbuf; // printConflict's scratch set

void initNoGoods();
void MakeNoGoodstore(int size);
NoGood *getNoGood(int level);
void freeNoGood(NoGood *n);
void clearNoGood(NoGood *n);
void foldNoGood(NoGood *x, NoGood *y); // OR x into y, cut to y's limit
void copyNoGood(NoGood *x, NoGood *y); // y = x, cut to y's limit
int highestLevel(const NoGood *n);     // highest L in 1..n->level set, else 0
int highestLevelBelow(const NoGood *n, int m); // highest L in 1..m-1, else 0
// n's levels from 1 up as the proof's bit set of a reason (theory.h, LV_DEEP).
uint64_t nogoodLevels(const NoGood *n);
void SearchDAG(DAG *d, NoGood *n);
void SearchDAG(DAG *d, UniqueSet *s);
void printConflict(DAG *d);
void GrowMarkStack();
void GrowDFSStack();

// ------------------------------------------------------------ prune-backs
// search/pruneback.cpp
struct ForcedRec {
  int lit;       // literal to force, or first literal of the clause
  int lit2;      // -1 for a forced literal; else the clause's second literal
  uint8_t final; // owns the NoGood: frees it when released after asserting
  DAG reason;    // DAG_NOGOOD, reason.left.ng = the NoGood
  ForcedRec *next;
};

extern ForcedRec *pFRalloc;

void DoPruneBacks(NoGood *n, int lit, int bound);
// The literal prune-back of a literal queued at LEVEL with an AND reason:
// DoPruneBacks of the reason's levels for its complement, bound LEVEL.
void literalPruneBack(int lit, DAG *reason);
void addForcedLiteral(int lit, int level, NoGood *n);
void addFinalForcedLiteral(int lit, int level, NoGood *n);
void addForcedBcls(int lit, int lit2, int level, NoGood *n);
void addFinalForcedBcls(int lit, int lit2, int level, NoGood *n);
void DoForces(int level);
void emptyFatL(int level);

// ---------------------------------------------------------------- cubing
// search/cube.cpp: --cubes=FILE stops the search at a cutoff and writes the
// node's decisions as a cube of an iCNF file; a cut-off node is open, never
// refuted (the file's opening comment says how the search keeps it so).
extern const char *cubeFileName; // --cubes=FILE; null: no cubing
extern int cubeDepth;            // --cube-depth=D; -1: the budget rule
extern int cubeCount;            // --cube-count=K: the budget at the root
extern long cubesWritten;
extern long cubeRefutedLeaves; // conflicts before or at a branch
// Called at every refuted leaf with its level and the branch literal that
// failed (-1 for a conflict before branching); for tests.
extern void (*cubeLeafHook)(int level, int lit);

// --cubes=FILE, --cube-count=K, --cube-depth=D; false: a bad value
bool cubesOption(const char *value);
bool cubeCountOption(const char *value);
bool cubeDepthOption(const char *value);
void cubeBegin(bool emptyClause); // opens the file, writes the clauses
void initCubes();                 // the per-level budgets
// DPL's hooks, each nothing without --cubes. Where the first branch of
// level would begin: true when the node is cut off (its cube is written, and
// DPL(level) returns level - 1, open).
bool cubeCut(int level);
inline bool cubeCutoff(int level) { return cubeFileName && cubeCut(level); }
// After the second branch of level: a cube was written below it since it
// branched, so it is open too (it returns level - 1 and uses no NoGood).
bool cubeWroteBelow(int level);
inline bool cubeOpen(int level) {
  return cubeFileName && cubeWroteBelow(level);
}
// A refuted leaf: its level and the branch literal that failed (-1 for a
// conflict before branching).
void cubeRefutedLeaf(int level, int lit);
inline void cubeLeaf(int level, int lit) {
  if (cubeFileName) cubeRefutedLeaf(level, lit);
}
// A model: its path is written as the last cube.
void cubeModelPath(int level);
inline void cubeSolution(int level) {
  if (cubeFileName) cubeModelPath(level);
}
// The same for another engine's cuber: one cube of literal indices, and
// the end of the file after a model's path was written as the last one.
void cubeWriteLits(const int *lits, int n);
void cubeSolutionWritten();
// After the search: a run that wrote cubes prints the summary and
// "s UNKNOWN" and exits 0; a time-out removes the file, which
// cubeRemovedNote says after the report.
void cubeFinish();
void cubeRemovedNote();
