// Cubing: with --cubes=FILE the search stops descending at a cutoff and
// writes the decisions of the node it stops at as one cube of an iCNF file
// ("p inccnf", the input clauses, then one "a LIT ... 0" line per cube, in
// the input file's variable numbers). The problem is satisfiable exactly
// when some cube is satisfiable together with the clauses.
//
// How a cut-off node is handled, and why it is sound.
// - The cut is made in DPL(level) after the heuristic has chosen a literal
//   and the propagation stands without a conflict, where the first branch
//   would begin: so a node the lookahead refutes is a refuted leaf (never a
//   cube), and a node where no active literal is left is a solution. The
//   cube is dplLevelToLit[1 .. level-1], the decisions of the open branches
//   above; no marker exists at this level, so the caller's undo removes what
//   the heuristic did, as for a leaf.
// - A cut-off node is open, not refuted. It returns level - 1 (its caller's
//   own level, so the caller tries its second branch). A level below which
//   a cube was written since it branched is itself open: after its second
//   branch it gives up its NoGoods and forced records without using them
//   (no backjump, no conflict or path prune-back), undoes its branch and
//   returns open in turn (level - 1). So every ancestor of a cut-off is open
//   by the time it returns, and no NoGood of an open level is ever read.
// - What stays: every NoGood still comes from a real conflict, and a fact
//   recorded from it (a backjump past a level, a prune-back's forced literal
//   or binary clause, a literal prune-back) is implied by the clauses and
//   the decisions it names, wherever the cut-offs lie. A backjump from a
//   refuted node D only passes levels whose subtree so far holds no cut-off:
//   if a cut-off C came earlier below a level A on D's path, C and D part at
//   a level J between A and D, J took the open flag from its first branch,
//   and J stops the jump (an open level never returns a level below its
//   own minus one). So nothing that skips a region rests on an open one.
// - Every open region thus ends in exactly one cube: cubes are paths of
//   distinct nodes of one search tree, so two cubes differ in the sign of
//   the decision where their paths part. The regions not covered by a cube
//   are refuted (a conflict, a backjump or a prune-back from one) or set
//   aside by a pure literal, which is an autarky step: the problem
//   restricted to the node stays satisfiable when it was. So a model of the
//   problem need not lie inside a cube, but some cube is satisfiable.
// - A solution found after cutoffs still answers SAT; its own path is
//   written as one more cube, so the file stays true to the problem. A
//   run that refutes everything writes no cube. A time-out leaves regions
//   neither refuted nor written, so its file is removed.
//
// The cutoff. --cube-depth=D cuts every node with D decisions above it.
// Without it, a budget of leaves (--cube-count=K, default 1000) is split
// down the tree: the root has K, a node with budget 1 is cut, a node with
// budget b > 1 gives its first branch b / 2 and its second branch b minus
// the leaves (cubes and refuted leaves) the first branch made. So a run
// makes at most K leaves, and no more than K cubes: the cuber's own work
// stays bounded by K lookahead nodes however much of the tree it refutes,
// and the budget a quickly refuted region leaves unused goes to its open
// sibling, so the depth adapts: deeper where the lookahead refutes fast,
// shallower where it does not, and a hard problem comes out with close to
// K cubes.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/base.h"
#include "search/search.h"
#include "theory/theory.h"

const char *cubeFileName = nullptr;
int cubeDepth = -1; // -1: the budget rule decides
int cubeCount = 1000;
long cubesWritten = 0;
long cubeRefutedLeaves = 0;
void (*cubeLeafHook)(int level, int lit) = nullptr;

static FILE *cubeFile = nullptr;
static bool cubeRemoved = false; // the time-out removed the file
static int cubeMinDepth = INT_MAX, cubeMaxDepth = 0;
static long *cubeBudget = nullptr;  // by level: leaves this node may make
static long *cubeStart = nullptr;   // by level: leaves made when it branched
static long *cubesBefore = nullptr; // by level: cubes written when it branched

// The cuber's long options, each given its value; false (with a message on
// standard error) when the value is missing or out of range.
static bool cubeNumber(const char *name, const char *value, int lo, int *out) {
  char *end;
  long v = strtol(value, &end, 10);
  if (end == value || *end || v < lo || v > INT_MAX) {
    fprintf(stderr, "tarvik: --%s needs a whole number from %d, not '%s'\n",
            name, lo, value);
    return false;
  }
  *out = (int)v;
  return true;
}

bool cubesOption(const char *value) {
  if (!*value) {
    fprintf(stderr, "tarvik: --cubes needs a file name\n");
    return false;
  }
  cubeFileName = value;
  return true;
}

bool cubeCountOption(const char *value) {
  return cubeNumber("cube-count", value, 1, &cubeCount);
}

bool cubeDepthOption(const char *value) {
  return cubeNumber("cube-depth", value, 0, &cubeDepth);
}

static void writeLit(int lit) {
  int v = orig_varnum[lit / 2] + 1;
  fprintf(cubeFile, "%d ", (lit & 1) ? v : -v);
}

static void failWrite() {
  panic("Cannot write the cube file %s.\n", cubeFileName);
}

void cubeBegin(bool emptyClause) {
  cubeFile = fopen(cubeFileName, "w");
  if (!cubeFile) failWrite();
  fprintf(cubeFile, "p inccnf\n");
  if (emptyClause) {
    // The reader stopped at the empty clause: it alone says the problem.
    fprintf(cubeFile, "0\n");
    return;
  }
  for (int slot = 1; slot < 256; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      for (int j = 0; j < cl->len; j++) writeLit(cl->lits[j]);
      fprintf(cubeFile, "0\n");
    }
}

void initCubes() {
  int64_t n = NACTIVELITS / 2 + 2; // levels 0 .. m + 1, as the search's
  cubeBudget = (long *)allocOrPanic(n, sizeof(long), 40);
  cubeStart = (long *)allocOrPanic(n, sizeof(long), 40);
  cubesBefore = (long *)allocOrPanic(n, sizeof(long), 40);
  cubeBudget[1] = cubeCount;
}

// One cube: lits[0 .. n-1], literal indices of the reader's numbering.
void cubeWriteLits(const int *lits, int n) {
  fprintf(cubeFile, "a ");
  for (int k = 0; k < n; k++) writeLit(lits[k]);
  fprintf(cubeFile, "0\n");
  cubesWritten++;
  if (n < cubeMinDepth) cubeMinDepth = n;
  if (n > cubeMaxDepth) cubeMaxDepth = n;
}

static void writeCube(int level) {
  cubeWriteLits(dplLevelToLit + 1, level - 1);
}

static long leaves() { return cubesWritten + cubeRefutedLeaves; }

// Whether the node at level is cut off; a node that branches takes its
// share of the budget.
static bool cutoffReached(int level) {
  if (cubeDepth >= 0) return level - 1 >= cubeDepth;
  if (level > 1) {
    int p = level - 1;
    cubeBudget[level] = dpl2ndBranch[p]
                            ? cubeBudget[p] - (leaves() - cubeStart[p])
                            : cubeBudget[p] / 2;
  }
  if (cubeBudget[level] <= 1) return true;
  cubeStart[level] = leaves();
  return false;
}

bool cubeCut(int level) {
  if (cutoffReached(level)) {
    writeCube(level);
    return true;
  }
  cubesBefore[level] = cubesWritten;
  return false;
}

bool cubeWroteBelow(int level) { return cubesWritten > cubesBefore[level]; }

void cubeRefutedLeaf(int level, int lit) {
  cubeRefutedLeaves++;
  if (cubeLeafHook) cubeLeafHook(level, lit);
}

void cubeSolutionWritten() {
  if (fclose(cubeFile) != 0) failWrite();
  cubeFile = nullptr;
}

void cubeModelPath(int level) {
  writeCube(level);
  cubeSolutionWritten();
}

void cubeFinish() {
  if (!cubeFile) return;
  if (timed_out) {
    fclose(cubeFile);
    cubeFile = nullptr;
    unlink(cubeFileName);
    cubeRemoved = true;
    return;
  }
  if (fclose(cubeFile) != 0) failWrite();
  cubeFile = nullptr;
  if (cubesWritten == 0) return; // refuted without a cutoff: a plain answer
  printf("c Cubes: %ld written to %s, %ld refuted leaves, depth %d to %d.\n",
         cubesWritten, cubeFileName, cubeRefutedLeaves, cubeMinDepth,
         cubeMaxDepth);
  printf("s UNKNOWN\n");
  fflush(stdout);
  exit(0);
}

void cubeRemovedNote() {
  if (!cubeRemoved) return;
  printf("c Cubing timed out: %s removed, the cubes written were not all "
         "the open regions.\n",
         cubeFileName);
}
