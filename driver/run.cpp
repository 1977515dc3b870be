// The order of the run's phases after the option scan: runSolver reads the
// problem, builds and simplifies the theory, runs the search and ends the
// process with the exit status: 10 (from inside the search), 20
// unsatisfiable, 0 timed out, 1 error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/conquer.h"
#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "lookahead/run.h"
#include "preprocess/preprocess.h"
#include "proof/proof.h"
#include "search/search.h"
#include "theory/theory.h"

// The search and the report name the problem by its base name; the last '/'
// wins, and only a name without any '/' is cut at its last '\'.
static const char *baseName(const char *name) {
  const char *cut = strrchr(name, '/');
  if (!cut) cut = strrchr(name, '\\');
  return cut ? cut + 1 : name;
}

// A stop before the search could start: the time-out's lines with an empty
// fraction list, the counters as they stand, all of the time so far counted
// as set-up, the reading included (so the report's search time is 0).
static void stopInSetUp() {
  printStopCause();
  printf("c Timed Out. Fraction of Space explored: ");
  timed_out = 1;
  init_cpu_time = GetInternalRunTime();
}

// The limit as the settings line shows it: whole seconds as ever, a
// fraction from --time with its digits.
static void printSettings() {
  if (time_out_val == std::floor(time_out_val))
    printf("c Settings: FINDNEXTFN=%d, timeoutval=%.0f\n", FINDNEXTFN,
           time_out_val);
  else
    printf("c Settings: FINDNEXTFN=%d, timeoutval=%g\n", FINDNEXTFN,
           time_out_val);
}

[[noreturn]] static void refuseProofWithCubes() {
  fprintf(stderr, "tarvik: --proof does not combine with --cubes or an "
                  "incremental problem\n");
  exit(1);
}

void runSolver(int timelimit, int seed) {
  if (proof_name && cubeFileName) refuseProofWithCubes();
  guardOutput();
  // after the guard, so that the proof never takes a closed standard stream
  if (proof_name && !proofOpen(proof_name, proof_binary)) exit(1);
  catchStopSignals();
  if (timelimit > 0) time_out_val = timelimit;
  FibSeed(seed);
  printSettings();
  if (!armTimeLimit(time_out_val)) {
    printf("c Warning: no processor-time timer; the limit is not kept.\n");
    fprintf(stderr, "tarvik: no processor-time timer; the limit is not kept\n");
  }
  if (!startProgress()) {
    printf("c Warning: no timer for --progress; no progress lines.\n");
    fprintf(stderr, "tarvik: no timer for --progress; no progress lines\n");
  }
  flushOutput();
  read_cpu_time = GetInternalRunTime();
  // The input is opened once, here, and what it begins with tells an
  // incremental problem; a failure to open it is reported by the read.
  bool incremental = filename && beginProblem(filename);
  if (conquerOptionsGiven() && (!incremental || !lookaheadChosen())) {
    proofAbandon();
    fprintf(stderr, "tarvik: --jobs and --cube-queue solve the cubes of an "
                    "incremental problem with --engine=lookahead\n");
    exit(1);
  }
  if (incremental) {
    if (proof_name) {
      proofAbandon();
      refuseProofWithCubes();
    }
    if (cubeFileName && lookaheadChosen()) {
      fprintf(stderr, "tarvik: --cubes does not combine with an incremental "
                      "problem under --engine=lookahead\n");
      exit(1);
    }
    // the cube runs of the default engine are stopped, each on its own
    if (!lookaheadChosen()) releaseStopSignals();
    solveIncremental(timelimit, seed);
  }
  if (!proofTakeFile()) exit(1); // never the input itself
  CONTRADICTION.flag = 0;
  bool read = filename && readProblem(filename);
  if (!read && !readProblemStopped()) {
    printf("c Problem reading CNF file.\n");
    exit(1);
  }
  if (cubeFileName && read) cubeBegin(CONTRADICTION.flag);
  flushOutput();
  initProblemStats();
  if (read && lookaheadChosen()) runLookahead(baseName(filename));
  if (!read) {
    stopInSetUp(); // stopped while reading
    filename = baseName(filename);
  } else if (CONTRADICTION.flag) {
    // An empty clause in the input: nothing is set up, so the whole run is
    // search time and the report shows 0.000 as the initialisation time.
    init_cpu_time = start_cpu_time;
  } else {
    initprob();
    if (!STOP_REQUESTED) initHeur();
    if (!STOP_REQUESTED) {
      initDPL();
      initNoGoods();
      if (cubeFileName) initCubes();
    }
    if (STOP_REQUESTED) {
      stopInSetUp();
    } else {
      recordInitTime();
      flushOutput();
    }
    filename = baseName(filename);
    if (!timed_out && !CONTRADICTION.flag) {
      HIGHESTBTLEVEL = NLITS;
      DEEPESTLEVEL = 0;
      pushLevelMarker();
      runDPL(); // a satisfiable problem ends the process in there
      undoRestore();
    }
  }
  if (cubeFileName) cubeFinish();        // exits when cubes were written
  if (!proofFinish(!timed_out)) exit(1); // never a report over a cut proof
  printProblemStats(filename);
  if (cubeFileName) cubeRemovedNote();
  exit(timed_out ? 0 : 20);
}
