// The recursive search: one DPL call owns one level, tries a literal and then
// its complement, and on failure returns the highest earlier level behind
// both failures (backjumping), recording prune-backs on the way. Owns the
// per-level tables, the trace of -d, the progress marks, the model output
// and its check. Between two calls at one level the queues are empty and the
// trail holds exactly one marker for each open branch.
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "search/search.h"

// AddressSanitizer must be told about the switch to the search's own stack.
// g++ says it is on through __SANITIZE_ADDRESS__, clang through
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_FIBER_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVIK_FIBER_ANNOTATIONS 1
#endif
#endif
#ifdef TARVIK_FIBER_ANNOTATIONS
#include <sanitizer/common_interface_defs.h>
#endif

#ifdef TARVIK_CHECKED
#include <fcntl.h>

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

// Every true literal's variable in the file's numbering, as "v " lines of at
// most kModelColumns characters (the competition format caps a line; a model
// that fits prints as one line), each literal whole, the last line ending in 0.
static const int kModelColumns = 78;

static void modelToken(char *line, int *len, const char *tok, int toklen) {
  if (*len > 2 && *len + toklen > kModelColumns) {
    line[*len - 1] = 0; // drop the blank after the last literal
    printf("%s\n", line);
    *len = 2;
  }
  memcpy(line + *len, tok, toklen);
  *len += toklen;
  line[(*len)++] = ' ';
}

static void printModel() {
  char line[kModelColumns + 16] = "v ";
  int len = 2;
  char tok[16];
  for (int i = 0; i < NLITS; i++) {
    if (findEqRoot(&THELITS[i])->value != LIT_TRUE) continue;
    int v = orig_varnum[i / 2] + 1;
    modelToken(line, &len, tok,
               snprintf(tok, sizeof tok, "%d", (i & 1) ? v : -v));
  }
  modelToken(line, &len, "0", 1);
  line[len - 1] = 0;
  printf("%s\n", line);
}

// Sets the branch literal with a decision node of this level as its reason
// and propagates; the conflict flag tells the outcome, the queues are empty.
static void branchOn(int lit, int level) {
  pushLevelMarker();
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
  if (cubeFileName) cubeFinish(); // removes the unfinished cube file
  printProblemStats(filename);
  if (cubeFileName) cubeRemovedNote();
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

static void checkedUndoRestore() {
  undoRestore();
  checkTheory("after undo at", LEVEL);
}
#define undoRestore() checkedUndoRestore()
#endif

// B1 to B3: the target is NG(level)'s highest level t; NG(t) gathers
// NG(level); with conflict prune-backs on, the literal of level t is
// refuted by the remaining levels of NG(level).
static int backjump(int level) {
  NoGood *ng = noGoodAtLevel[level];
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
  return t;
}

// Pre: LEVEL's caller has pushed the marker of its own open branch; the
// queues are empty. Post (on return): this level's branches are undone, its
// NG and forced records are released, and the result is below level.
int DPL(int level) {
  assert(undoDepth() > 0 && noWorkQueued());
  LEVEL = level;
  if (DPL_debug) printf("==>Level %d\n", level);
  if (STOP_REQUESTED) stopSearch(level);
#ifdef TARVIK_CHECKED
  checkTheory("on entry to", level);
#endif

  if (this_num_DPL != 0 && pcr != 0 && this_num_DPL % pcr == 0) {
    printf("+%d/%d+", HIGHESTBTLEVEL, DEEPESTLEVEL);
    HIGHESTBTLEVEL = DEEPESTLEVEL = level;
    fflush(stdout);
  }

  // A literal that the heuristic's own propagation assigned or merged is
  // not branched on: ask again.
  int lit;
  do {
    lit = findNext(level);
    propagateOrEmpty();
  } while (!CONTRADICTION.flag && lit != -1 && !isActiveLit(&THELITS[lit]) &&
           !STOP_REQUESTED);
  if (STOP_REQUESTED) stopSearch(level);

  if (CONTRADICTION.flag) {
    // A leaf before branching: no marker of this level exists, the caller's
    // undo removes what the heuristic did.
    this_num_DPL_leaves++;
    if (cubeFileName) cubeLeaf(level, -1);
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
    int t = backjump(level);
    clearNoGood(ng);
    emptyFatL(level);
    if (t < HIGHESTBTLEVEL) HIGHESTBTLEVEL = t;
    return t;
  }

  if (lit == -1) {
    this_num_solutions = 1;
    this_num_DPL_leaves++;
    CheckSolution();
    if (cubeFileName) cubeSolution(level);
    printf("c Solution Found. Fraction of Space Explored: ");
    printFraction(level);
    printf("\n");
    printProblemStats(filename);
    printf("s SATISFIABLE\n");
    if (print_solutions) printModel();
    exit(10);
  }

#ifdef TARVIK_CHECKED
  checkTheory("before the first branch at", level);
#endif
  if (cubeFileName && cubeCutoff(level)) {
    // Open, not refuted: the caller goes on with its second branch.
    clearNGIfMade(level);
    emptyFatL(level);
    return cubeCut(level);
  }

  // First branch.
  NoGood *V1 = nullptr, *V2 = nullptr;
  bool open = false; // a cut-off lies below this level
  if (level > DEEPESTLEVEL) DEEPESTLEVEL = level;
  if (DPL_debug)
    printf("==>Level %d, lit %d   [%d,%d/%d,%d].\n", level, indexToDimacs(lit),
           THELITS[lit].numBcls, THELITS[lit].numncls, THELITS[lit ^ 1].numBcls,
           THELITS[lit ^ 1].numncls);
  this_num_DPL++;
  dpl2ndBranch[level] = 0;
  dplLevelToLit[level] = lit;
  branchOn(lit, level);
  propagateOrEmpty();
  if (STOP_REQUESTED) stopSearch(level);
  if (CONTRADICTION.flag) {
    V1 = getNoGood(level - 1);
    SearchDAG(&CONTRADICTION.dag, V1);
    if (cubeFileName) cubeLeaf(level, lit);
    if (DPL_debug) {
      printf("   1st contradiction at level %d\n", level);
      V1->print();
    }
  } else {
    if (DPL_debug) printf("   DPL Finished propagating first value.\n");
    int r = DPL(level + 1);
    assert(r <= level);
    if (cubeFileName) open = cubeTakeOpen();
    assert(!open || r == level); // an open child returns this level
    if (r < level) {
      // This level is not behind the failure: its second branch would fail
      // the same way.
      DPL_branches_saved++;
      clearNGIfMade(level);
      emptyFatL(level);
      if (DPL_debug) printf("<++Level %d direct to %d\n", level, r);
      undoRestore();
      return r;
    }
  }

  // Second branch.
  LEVEL = level;
  undoRestore();
  if (DPL_debug)
    printf("   DPL About to propagate 2nd branch lit %d at level %d.\n",
           indexToDimacs(lit ^ 1), level);
  this_num_DPL++;
  dpl2ndBranch[level] = 1;
  dplLevelToLit[level] = lit ^ 1;
  branchOn(lit ^ 1, level);
  DoForces(level);
  propagateOrEmpty();
  if (STOP_REQUESTED) stopSearch(level);
  if (CONTRADICTION.flag) {
    V2 = getNoGood(level - 1);
    SearchDAG(&CONTRADICTION.dag, V2);
    if (cubeFileName) cubeLeaf(level, lit ^ 1);
    if (DPL_debug) {
      printf("   2nd contradiction at level %d\n", level);
      V2->print();
    }
  } else {
    if (DPL_debug) printf("   DPL Finished propagating second value.\n");
    int r = DPL(level + 1);
    assert(r <= level);
    if (cubeFileName && cubeTakeOpen()) open = true;
    if (r < level && !open) {
      DPL_branches_saved++;
      if (DOPPB) {
        // The first branch's failure causes refute lit below r + 1.
        NoGood *ng = ensureNG(level);
        if (V1) foldNoGood(V1, ng);
        DoPruneBacks(ng, lit, r + 1);
      }
      clearNGIfMade(level);
      emptyFatL(level);
      if (V1) freeNoGood(V1);
      if (DPL_debug) printf("<==Level %d (to %d)\n", level, r);
      undoRestore();
      return r;
    }
  }

  if (open) {
    // Not refuted: its NoGoods and forced records go unused.
    LEVEL = level;
    clearNGIfMade(level);
    if (V1) freeNoGood(V1);
    if (V2) freeNoGood(V2);
    emptyFatL(level);
    undoRestore();
    return cubeReturnOpen(level);
  }

  // Both branches failed.
  if (V1 && V2) this_num_DPL_leaves++;
  LEVEL = level;
  NoGood *ng = ensureNG(level);
  if (V1) foldNoGood(V1, ng);
  if (V2) foldNoGood(V2, ng);
  int t = backjump(level);
  if (DOCPB) {
    if (V1) DoPruneBacks(V1, lit, t + 1);
    if (V2) DoPruneBacks(V2, lit ^ 1, t + 1);
  }
  clearNoGood(ng);
  if (V1) freeNoGood(V1);
  if (V2) freeNoGood(V2);
  emptyFatL(level);
  undoRestore();
  if (t < HIGHESTBTLEVEL) HIGHESTBTLEVEL = t;
  return t;
}

// Every input clause must hold under the representatives' values. A claimed
// model that breaks one is an internal fault, never a result.
void CheckSolution() {
  int broken = 0;
  for (int slot = 1; slot < NLENSLOTS; slot++) {
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      bool sat = false;
      for (int j = 0; j < cl->len && !sat; j++)
        sat = findEqRoot(&THELITS[cl->lits[j]])->value == LIT_TRUE;
      if (sat) continue;
      broken++;
      printf("Len=%d, [", cl->len);
      for (int j = 0; j < cl->len; j++)
        printf("%d,", indexToDimacs(cl->lits[j]));
      printf("]\n");
      printf("c FATAL: Clause is NOT SATISFIED in claimed solution.");
    }
  }
  if (broken) {
    printf("\n");
    panic("Claimed solution leaves %d input clause(s) unsatisfied.\n", broken);
  }
}

// ------------------------------------------------------------ search stack
// The recursion is as deep as the number of active variables, far beyond
// what the process stack may hold, so DPL(1) runs on a stack of its own:
// one generous frame per level plus room for the work of the deepest level,
// reserved lazily (MAP_NORESERVE) above a guard page.
static const uint64_t STACKPERLEVEL = 1024; // bytes; a DPL frame takes < 200
static const uint64_t STACKSLACK = 16ull << 20; // below the deepest level

static ucontext_t driverContext, searchContext;
static int searchResult;
#ifdef TARVIK_FIBER_ANNOTATIONS
static const void *driverStackBottom;
static size_t driverStackSize;
#endif

static void searchEntry() {
#ifdef TARVIK_FIBER_ANNOTATIONS
  __sanitizer_finish_switch_fiber(nullptr, &driverStackBottom,
                                  &driverStackSize);
#endif
  searchResult = DPL(1);
#ifdef TARVIK_FIBER_ANNOTATIONS
  __sanitizer_start_switch_fiber(nullptr, driverStackBottom, driverStackSize);
#endif
  swapcontext(&searchContext, &driverContext);
}

int runDPL() {
  uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  uint64_t levels = (uint64_t)(NACTIVELITS / 2) + 2;
  uint64_t size = levels * STACKPERLEVEL + STACKSLACK;
  size = (size + page - 1) / page * page;
  void *base = mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) panic("Memory Allocation Failure #32\n");
  if (mprotect(base, page, PROT_NONE) != 0)
    panic("Memory Allocation Failure #32\n");
  char *stack = (char *)base + page;

  getcontext(&searchContext);
  searchContext.uc_stack.ss_sp = stack;
  searchContext.uc_stack.ss_size = size;
  searchContext.uc_link = &driverContext;
  makecontext(&searchContext, searchEntry, 0);
#ifdef TARVIK_FIBER_ANNOTATIONS
  void *fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, stack, size);
#endif
  swapcontext(&driverContext, &searchContext);
#ifdef TARVIK_FIBER_ANNOTATIONS
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  munmap(base, size + page);
  return searchResult;
}
