// A command-line run of the lookahead engine: the reader's clauses go into
// one LookaheadSolver, the driver's stop flag is its terminate check, and
// its answer leaves through the driver's report, model check and printing,
// exit statuses and timetable record, as the default engine's does. The
// report's lines are the default engine's (the branches tried as "DPL
// called", the refuted nodes as "leaves", the rest of its counters 0), after
// one line of the engine's own counters, so that scripts reading the report
// keep working; the line "c Engine: lookahead" after the problem lines says
// which engine ran.
#include "lookahead/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/driver.h"
#include "lookahead/solver.h"
#include "proof/proof.h"
#include "search/search.h"
#include "theory/theory.h"

static bool chosen = false;
static std::vector<int> proofLits; // a step in the file's numbering
static LookaheadSolver::Switches switchesGiven;

bool engineOption(const char *value) {
  if (strcmp(value, "closure") == 0) {
    chosen = false;
  } else if (strcmp(value, "lookahead") == 0) {
    chosen = true;
  } else {
    fprintf(stderr, "tarvik: --engine is closure or lookahead, not '%s'\n",
            value);
    return false;
  }
  return true;
}

bool noDoubleLookaheadOption() {
  switchesGiven.doubleLookahead = false;
  return true;
}

bool noLocalLearningOption() {
  switchesGiven.localLearning = false;
  return true;
}

bool noNecessaryOption() {
  switchesGiven.necessary = false;
  return true;
}

bool jumpDepthOption(const char *value) {
  char *end;
  long d = strtol(value, &end, 10);
  if (end == value || *end || d < 0 || d > 16) {
    fprintf(stderr,
            "tarvik: --jump-depth needs a whole number from 0 to 16, not "
            "'%s'\n",
            value);
    return false;
  }
  switchesGiven.jumpDepth = (int)d;
  return true;
}

bool lookaheadChosen() { return chosen; }

const LookaheadSolver::Switches &lookaheadSwitches() { return switchesGiven; }

void printEngineLine(const LookaheadSolver::Switches &sw) {
  char jump[16] = "by size";
  if (sw.jumpDepth >= 0) snprintf(jump, sizeof jump, "%d", sw.jumpDepth);
  printf("c Engine: lookahead (double lookahead %s, local learning %s, "
         "necessary assignments %s, jump depth %s)\n",
         sw.doubleLookahead ? "on" : "off", sw.localLearning ? "on" : "off",
         sw.necessary ? "on" : "off", jump);
}

void printLookaheadCounters(const LookaheadSolver::Stats &st) {
  printf("c Lookahead: %ld lookaheads, %ld failed literals, %ld necessary "
         "assignments, %ld local binaries, %ld double lookaheads (%ld "
         "failed), depth %ld\n",
         (long)st.lookaheads, (long)st.failed, (long)st.necessary,
         (long)st.localBinaries, (long)st.doubleLookaheads,
         (long)st.doubleFailed, (long)st.maxDepth);
}

// ------------------------------------------------------------ proof file
// The engine's steps go through the proof file the driver opened, in the
// file's variable numbers; the engine's literals are the reader's
// variables, 1-based.
static void proofStepOut(void *, char kind, const int *lits, int n) {
  std::vector<int> &file = proofLits;
  file.resize((size_t)n);
  for (int k = 0; k < n; k++) {
    int v = orig_varnum[(lits[k] < 0 ? -lits[k] : lits[k]) - 1] + 1;
    file[(size_t)k] = lits[k] < 0 ? -v : v;
  }
  proofStep(kind, file.data(), n);
}

// ------------------------------------------------------------------ run
static void cubeOut(void *, const int *lits, int n) {
  std::vector<int> idx((size_t)n);
  for (int k = 0; k < n; k++) idx[k] = dimacsToIndex(lits[k]);
  cubeWriteLits(idx.data(), n);
}

static int stopAsked(void *) { return STOP_REQUESTED != 0; }

static bool modelTrue(void *context, int lit) {
  const LookaheadSolver *s = (const LookaheadSolver *)context;
  int d = indexToDimacs(lit);
  return s->val(d) == d;
}

// The part of the search space done: "1/2^d +" for each level in its
// second branch, as the default engine prints it.
static void printFraction(const LookaheadSolver &s) {
  std::vector<int> depths((size_t)s.stats().maxDepth + 1);
  int n = s.flippedDepths(depths.data(), (int)depths.size());
  for (int k = 0; k < n; k++) printf("1/2^%d +", depths[k]);
}

void runLookahead(const char *reportName) {
  const LookaheadSolver::Switches &sw = switchesGiven;
  printEngineLine(sw);
  LookaheadSolver *s = new LookaheadSolver(NVARS);
  s->switches() = sw;
  s->setMemoryLimit(memoryLimit());
  s->setTerminate(nullptr, stopAsked);
  if (PROOF) s->setProof(nullptr, proofStepOut);
  if (cubeFileName) s->setCubes(nullptr, cubeOut, cubeDepth, cubeCount);
  bool stoppedEarly = false; // by a stop while the clauses went in
  if (CONTRADICTION.flag) {
    s->add(0); // the reader stopped at the empty clause
  } else {
    // each slot lists its clauses newest first: added in file order
    std::vector<CLAUSELIST *> list;
    std::vector<int> lits;
    uint32_t added = 0;
    for (int slot = 1; slot < NLENSLOTS && !stoppedEarly; slot++) {
      list.clear();
      for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
        list.push_back(cl);
      for (size_t k = list.size(); k-- > 0 && !stoppedEarly;) {
        lits.clear();
        for (int j = 0; j < list[k]->len; j++)
          lits.push_back(indexToDimacs(list[k]->lits[j]));
        s->addClause(lits.data(), (int)lits.size());
        stoppedEarly = (++added & 0xFFFF) == 0 && STOP_REQUESTED;
      }
    }
  }
  int result = LookaheadSolver::UNKNOWN;
  if (stoppedEarly) {
    init_cpu_time = GetInternalRunTime(); // all of it set-up, as the default
  } else {
    recordInitTime();
    flushOutput();
    result = s->solve();
  }
  if (s->error()[0]) {
    if (strcmp(s->error(), "out of memory") == 0)
      panic("Memory Allocation Failure #50\n");
    panic("The lookahead engine refused the problem: %s.\n", s->error());
  }
  const LookaheadSolver::Stats &st = s->stats();
  this_num_DPL = st.nodes;
  this_num_DPL_leaves = st.leaves;
  if (result == LookaheadSolver::SATISFIABLE) {
    this_num_solutions = 1;
    checkModel(modelTrue, s);
    if (cubeFileName) cubeSolutionWritten();
    if (!proofFinish(false)) exit(1);
    printLookaheadCounters(s->stats());
    printf("c Solution Found. Fraction of Space Explored: ");
    printFraction(*s);
    printf("\n");
    printProblemStats(reportName);
    printf("s SATISFIABLE\n");
    if (print_solutions) printModel(modelTrue, s);
    exit(10);
  }
  if (result == LookaheadSolver::UNKNOWN && STOP_REQUESTED) timed_out = 1;
  if (cubeFileName) {
    cubeRefutedLeaves = st.leaves;
    cubeFinish(); // exits when cubes were written; a time-out removes them
  }
  if (!proofFinish(false)) exit(1);
  printLookaheadCounters(s->stats());
  if (timed_out) {
    printStopCause();
    printf("c Timed Out. Fraction of Space explored: ");
    printFraction(*s);
  }
  printProblemStats(reportName);
  if (cubeFileName) cubeRemovedNote();
  exit(timed_out ? 0 : 20);
}
