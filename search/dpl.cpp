// The recursive search: one DPL call owns one level, tries a literal and then
// its complement, and on failure returns the highest earlier level behind
// both failures (backjumping), recording prune-backs on the way. Owns the
// per-level tables, the trace of -d, the progress marks, the model output
// and its check. Between two calls at one level the queues are empty and the
// trail holds exactly one marker for each open branch.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/base.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "proof/proof.h"
#include "search/search.h"

#ifdef TARVIK_CHECKED
#include <fcntl.h>
#include <unistd.h>

#include "diagnostics/diagnostics.h"
#endif

int LEVEL = 0;
int *dplLevelToLit = nullptr;
uint8_t *dpl2ndBranch = nullptr;
ForcedRec **dplForcesAtLevel = nullptr;
ForcedRec **dplOldForcesAtLevel = nullptr;
int HIGHESTBTLEVEL = 0;
int DEEPESTLEVEL = 0;

void initDPL() {
  int64_t n = NACTIVELITS / 2 + 2; // levels 0 .. m + 1
  dplLevelToLit = (int *)allocOrPanic(n, sizeof(int), 14);
  dplForcesAtLevel = (ForcedRec **)allocOrPanic(n, sizeof(ForcedRec *), 14);
  dplOldForcesAtLevel = (ForcedRec **)allocOrPanic(n, sizeof(ForcedRec *), 14);
  dpl2ndBranch = (uint8_t *)allocOrPanic(n, sizeof(uint8_t), 14);
  for (int64_t L = 0; L < n; L++) {
    dplLevelToLit[L] = -1;
    dpl2ndBranch[L] = 0;
    dplForcesAtLevel[L] = nullptr;
    dplOldForcesAtLevel[L] = nullptr;
  }
  forcedlits = forcedbcls = forcedlitsAdded = forcedbclsAdded = 0;
  pFRalloc = nullptr;
}

// NG(L) is made on first need and kept: its limit L - 1 covers exactly the
// levels that can be behind a failure in L's subtree.
static NoGood *ensureNG(int L) {
  assert(levelInTables(L));
  if (!noGoodAtLevel[L]) noGoodAtLevel[L] = getNoGood(L - 1);
  return noGoodAtLevel[L];
}

static void clearNGIfMade(int L) {
  if (noGoodAtLevel[L]) clearNoGood(noGoodAtLevel[L]);
}

static void printFraction(int level) {
  for (int i = 0; i < level; i++)
    if (dpl2ndBranch[i]) printf("1/2^%d +", i);
}

// A literal's value in the model: its representative's.
static bool modelTrue(void *, int lit) {
  return findEqRoot(&THELITS[lit])->value == LIT_TRUE;
}

// Opens a branch of level that sets lit: a level marker, then lit queued
// with a decision node of this level as its reason.
static void branchOn(int lit, int level, bool second) {
  pushLevelMarker();
  proofBranch(level, lit, second);
  pushupstack(lit, decisionDAG(lit, level));
}

static void propagateOrEmpty() {
  if (!CONTRADICTION.flag) propagateStacks();
  if (CONTRADICTION.flag) emptyStacks();
}

// A stop request (the time limit or a signal) seen at this level. The
// propagation it cut short left work undone, so nothing found since is used:
// the run ends here with the time-out's fraction line and report, exit
// status 0, without unwinding the levels (on a deep search their undo and
// prune-backs took seconds past the limit).
[[noreturn]] static void stopSearch(int level) {
  printStopCause();
  printf("c Timed Out. Fraction of Space explored: ");
  printFraction(level);
  timed_out = 1;
  cubeFinish(); // removes an unfinished cube file
  printProblemStats(filename);
  cubeRemovedNote();
  exit(0);
}

#ifdef TARVIK_CHECKED
// The checked build runs the consistency checks on entry to every level,
// before each first branch and after every undo; the first check that
// reports a problem ends the run, so the report names the step that broke
// the theory. The hash-table check prints a summary on every call: it runs
// with standard output silenced and is repeated aloud only when it failed.
static int silentHashTableCheck() {
  fflush(stdout);
  int saved = dup(1), nul = open("/dev/null", O_WRONLY);
  if (saved < 0 || nul < 0) panic("Checked build: cannot silence stdout.\n");
  dup2(nul, 1);
  close(nul);
  int problems = checkHashTable();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return problems ? checkHashTable() : 0;
}

static void checkTheory(const char *where, int level) {
  int problems = checkLitClauseNums();
  if (!problems) problems = checkClauses();
  if (!problems) problems = silentHashTableCheck();
  if (problems)
    panic("Theory inconsistent %s level %d (%d problems).\n", where, level,
          problems);
}
#else
// Other builds check nothing.
static inline void checkTheory(const char *, int) {}
#endif

// Undoes the open branch of level, with its lemmas in the proof; the checked
// build then checks the theory it restored.
static void undoBranch(int level) {
  undoRestore();
  proofBranchUndone();
  checkTheory("after undo at", level);
}

// What one DPL call holds until it leaves its level: the NoGoods of its
// branches' own conflicts, and whether a branch of it is on the trail.
struct LevelHold {
  NoGood *V1 = nullptr, *V2 = nullptr;
  bool branched = false;
};

// The one way out of a level but a solution and a stop, which end the run:
// NG(level) is cleared for the level's next visit, the branch NoGoods and
// the level's forced records are released (after their last use), and its
// open branch, if any, is undone.
static void leaveLevel(int level, LevelHold *h) {
  clearNGIfMade(level);
  if (h->V1) freeNoGood(h->V1);
  if (h->V2) freeNoGood(h->V2);
  emptyFatL(level);
  if (h->branched) undoBranch(level);
}

// B1 to B3: the target is NG(level)'s highest level t; NG(t) gathers
// NG(level); with conflict prune-backs on, the literal of level t is
// refuted by the remaining levels of NG(level).
static int backjump(int level) {
  NoGood *ng = noGoodAtLevel[level];
  proofNoGood(ng->bits, ng->level, -1, level);
  int t = highestLevel(ng);
  assert(t < level);
  NoGood *target = ensureNG(t);
  foldNoGood(ng, target);
  if (DPL_debug) {
    printf("<==Level %d (to %d)\n", level, t);
    printf(" NoGood at %d:            ", level);
    ng->print();
    printf(" NoGood set at btlevel %d ", t);
    target->print();
  }
  if (DOCPB) {
    if (ng->level >= t) ng->bits[t >> 5] &= ~(1u << (t & 31));
    DoPruneBacks(ng, dplLevelToLit[t], t);
  }
  if (t < HIGHESTBTLEVEL) HIGHESTBTLEVEL = t;
  return t;
}

// One branch of a level: sets b (the level's literal, or its complement in
// the second branch, which first asserts the forced records prune-backs left
// for this level) and propagates. A conflict refutes b at once: *V receives
// the levels behind it and the result is level. Otherwise the search goes
// below b and the result is the child's (at most level).
static int tryBranch(int level, int b, bool second, NoGood **V) {
  assert(isActiveLit(&THELITS[b]) && LEVEL == level);
  this_num_DPL++;
  dpl2ndBranch[level] = second;
  dplLevelToLit[level] = b;
  branchOn(b, level, second);
  if (second) DoForces(level);
  propagateOrEmpty();
  if (STOP_REQUESTED) stopSearch(level);
  if (CONTRADICTION.flag) {
    *V = getNoGood(level - 1);
    SearchDAG(&CONTRADICTION.dag, *V);
    proofNoGood((*V)->bits, (*V)->level, b, level);
    cubeLeaf(level, b);
    if (DPL_debug) {
      printf("   %s contradiction at level %d\n", second ? "2nd" : "1st",
             level);
      (*V)->print();
    }
    return level;
  }
  if (DPL_debug)
    printf("   DPL Finished propagating %s value.\n",
           second ? "second" : "first");
  int r = DPL(level + 1);
  LEVEL = level; // the child set its own
  assert(r <= level);
  return r;
}

// The branch literal: a literal that the heuristic's own propagation
// assigned or merged is not branched on, the heuristic is asked again. -1
// when no active literal is left; the conflict flag may stand.
static int chooseLiteral(int level) {
  int lit;
  do {
    lit = findNext(level);
    propagateOrEmpty();
  } while (!CONTRADICTION.flag && lit != -1 && !isActiveLit(&THELITS[lit]) &&
           !STOP_REQUESTED);
  if (STOP_REQUESTED) stopSearch(level);
  return lit;
}

// The current assignment is a model: the report, the model line, exit 10.
[[noreturn]] static void reportSolution(int level) {
  this_num_solutions = 1;
  this_num_DPL_leaves++;
  CheckSolution();
  cubeSolution(level);
  printf("c Solution Found. Fraction of Space Explored: ");
  printFraction(level);
  printf("\n");
  printProblemStats(filename);
  printf("s SATISFIABLE\n");
  if (print_solutions) printModel(modelTrue, nullptr);
  exit(10);
}

// A leaf before branching: the heuristic or its propagation met a conflict.
// No marker of this level exists, the caller's undo removes what the
// heuristic did.
static int refutedBeforeBranching(int level) {
  this_num_DPL_leaves++;
  cubeLeaf(level, -1);
  NoGood *ng = ensureNG(level);
  clearNoGood(ng);
  SearchDAG(&CONTRADICTION.dag, ng);
  if (DPL_debug) {
    printf(" DPL found contradiction in findnext\n");
    printConflict(&CONTRADICTION.dag);
    printf("\n");
    printf(" NoGood Computed\n");
    ng->print();
  }
  return backjump(level);
}

// Both branches of lit at level, each followed by the search below it; the
// result is the level to go back to. What the level holds is left in *h.
static int searchBranches(int level, int lit, LevelHold *h) {
  checkTheory("before the first branch at", level);
  // Cut off: open, not refuted, so the caller goes on with its second
  // branch.
  if (cubeCutoff(level)) return level - 1;

  if (level > DEEPESTLEVEL) DEEPESTLEVEL = level;
  if (DPL_debug)
    printf("==>Level %d, lit %d   [%d,%d/%d,%d].\n", level, indexToDimacs(lit),
           THELITS[lit].numBcls, THELITS[lit].numncls, THELITS[lit ^ 1].numBcls,
           THELITS[lit ^ 1].numncls);
  h->branched = true;
  int r = tryBranch(level, lit, false, &h->V1);
  assert(r == level || !cubeOpen(level)); // an open child returns this level
  if (r < level) {
    // This level is not behind the failure: its second branch would fail
    // the same way.
    DPL_branches_saved++;
    if (DPL_debug) printf("<++Level %d direct to %d\n", level, r);
    return r;
  }

  undoBranch(level);
  if (DPL_debug)
    printf("   DPL About to propagate 2nd branch lit %d at level %d.\n",
           indexToDimacs(lit ^ 1), level);
  r = tryBranch(level, lit ^ 1, true, &h->V2);
  // A cut-off below: not refuted, its NoGoods and forced records go unused.
  if (cubeOpen(level)) return level - 1;
  if (r < level) {
    DPL_branches_saved++;
    if (DOPPB) {
      // The first branch's failure causes refute lit below r + 1.
      NoGood *ng = ensureNG(level);
      if (h->V1) foldNoGood(h->V1, ng);
      DoPruneBacks(ng, lit, r + 1);
    }
    if (DPL_debug) printf("<==Level %d (to %d)\n", level, r);
    return r;
  }

  // Both branches failed.
  if (h->V1 && h->V2) this_num_DPL_leaves++;
  NoGood *ng = ensureNG(level);
  if (h->V1) foldNoGood(h->V1, ng);
  if (h->V2) foldNoGood(h->V2, ng);
  int t = backjump(level);
  if (DOCPB) {
    if (h->V1) DoPruneBacks(h->V1, lit, t + 1);
    if (h->V2) DoPruneBacks(h->V2, lit ^ 1, t + 1);
  }
  return t;
}

// Pre: LEVEL's caller has pushed the marker of its own open branch; the
// queues are empty. Post (on return): this level's branches are undone, its
// NG and forced records are released, and the result is below level.
int DPL(int level) {
  assert(level >= 1 && levelInTables(level));
  assert(undoDepth() > 0 && noWorkQueued());
  LEVEL = level;
  if (DPL_debug) printf("==>Level %d\n", level);
  if (STOP_REQUESTED) stopSearch(level);
  if (PROGRESS_DUE) printProgress(level);
  checkTheory("on entry to", level);

  if (this_num_DPL != 0 && pcr != 0 && this_num_DPL % pcr == 0) {
    printf("+%d/%d+", HIGHESTBTLEVEL, DEEPESTLEVEL);
    HIGHESTBTLEVEL = DEEPESTLEVEL = level;
    fflush(stdout);
  }

  int lit = chooseLiteral(level);
  if (!CONTRADICTION.flag && lit == -1) reportSolution(level);
  LevelHold h;
  int to = CONTRADICTION.flag ? refutedBeforeBranching(level)
                              : searchBranches(level, lit, &h);
  leaveLevel(level, &h);
  assert(to < level);
  return to;
}

// Every input clause must hold under the representatives' values.
void CheckSolution() { checkModel(modelTrue, nullptr); }
