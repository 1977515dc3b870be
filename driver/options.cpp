// The command line and the order of the run's phases. The option scan only
// writes the settings globals; runSolver then reads the problem, builds and
// simplifies the theory, runs the search and ends the process with the exit
// status: 10 (from inside the search), 20 unsatisfiable, 0 timed out, 1 error.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "preprocess/preprocess.h"
#include "search/search.h"
#include "theory/theory.h"

void usage() {
  printf("Tarvik. Developed and written by Quillon, Halvenor\n");
  printf("Usage: Tarvik -t [timeoutvalue] -h [heuristic] (defaults "
         "20000sec,heurstic #4)\n");
  printf("  Additional flags: -d debug main dpl loop\n");
  printf("                    -p don't print solution\n");
  printf("                    -r NUMBER set random seed for some heuristics\n");
  printf("                    -e turn off equality processing (except at "
         "preprocess)\n");
  printf("                    -hyp turn off hyper resolution (except at "
         "preprocess)\n");
  printf("                    -ppb turn off extra path prune backs\n");
  printf("                    -lpb turn off extra literal prune backs\n");
  printf("                    -cpb turn off conflict prune backs\n");
  printf("                    -pcr NUMBER set pacifier rate (default 0)\n");
  exit(1);
}

// An option value read as "%d" reads (leading blanks, sign, digits; anything
// after the digits ignored). A value beyond the int range is refused as
// unreadable rather than left to sscanf, whose result there is undefined.
static bool readNumber(const char *s, int *n) {
  const char *p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    if (v > (long long)INT_MAX + 1) return false;
  }
  if (!negative && v > INT_MAX) return false;
  return sscanf(s, "%d", n) == 1;
}

// The option that consumes the next argument as its value; false when there
// is none or it holds no number.
static bool optionValue(int argc, char **argv, int *i, int *value) {
  if (*i + 1 >= argc) return false;
  *i += 1;
  return readNumber(argv[*i], value);
}

// The four-letter forms are matched on the three characters after the dash
// and tested first, so -hyp is not -h and -ppb/-pcr are not -p; one-letter
// forms are matched on the character after the dash alone.
bool scanOptions(int argc, char **argv, int *timelimit, int *seed) {
  if (argc < 2) return false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] == '-' && arg[1] == '-') {
      int read = cubeOption(arg);
      if (read < 0) return false;
      if (read > 0) continue;
    }
    if (arg[0] != '-') {
      filename = arg;
    } else if (strncmp(arg + 1, "hyp", 3) == 0) {
      DOHYP = 0;
    } else if (strncmp(arg + 1, "ppb", 3) == 0) {
      DOPPB = 0;
    } else if (strncmp(arg + 1, "lpb", 3) == 0) {
      DOLPB = 0;
    } else if (strncmp(arg + 1, "cpb", 3) == 0) {
      DOCPB = 0;
    } else if (strncmp(arg + 1, "pcr", 3) == 0) {
      if (!optionValue(argc, argv, &i, &pcr)) return false;
    } else if (arg[1] == 'h') {
      if (!optionValue(argc, argv, &i, &FINDNEXTFN)) return false;
    } else if (arg[1] == 't') {
      if (!optionValue(argc, argv, &i, timelimit)) return false;
    } else if (arg[1] == 'r') {
      if (!optionValue(argc, argv, &i, seed)) return false;
    } else if (arg[1] == 'd') {
      DPL_debug = 1;
    } else if (arg[1] == 'p') {
      print_solutions = 0;
    } else if (arg[1] == 'e') {
      DOEQS = 0;
    } else {
      filename = arg; // an unknown option is taken as the file name
    }
  }
  return true;
}

// The search and the report name the problem by its base name; the last '/'
// wins, and only a name without any '/' is cut at its last '\'.
static const char *baseName(const char *name) {
  const char *cut = strrchr(name, '/');
  if (!cut) cut = strrchr(name, '\\');
  return cut ? cut + 1 : name;
}

void runSolver(int timelimit, int seed) {
  if (isIncrementalCnf(filename)) solveIncremental(timelimit, seed);
  if (timelimit > 0) time_out_val = timelimit;
  FibSeed(seed);
  printf("c Settings: FINDNEXTFN=%d, timeoutval=%.0f\n", FINDNEXTFN,
         time_out_val);
  CONTRADICTION.flag = 0;
  if (!filename || !readProblem(filename)) {
    printf("c Problem reading CNF file.\n");
    exit(1);
  }
  if (cubeFileName) cubeBegin(CONTRADICTION.flag);
  initProblemStats();
  if (CONTRADICTION.flag) {
    // An empty clause in the input: nothing is set up, so the whole run is
    // search time and the report shows 0.000 as the initialisation time.
    init_cpu_time = start_cpu_time;
  } else {
    initprob();
    initHeur();
    initDPL();
    initNoGoods();
    if (cubeFileName) initCubes();
    recordInitTime();
    filename = baseName(filename);
    if (!CONTRADICTION.flag) {
      HIGHESTBTLEVEL = NLITS;
      DEEPESTLEVEL = 0;
      pushLevelMarker();
      runDPL(); // a satisfiable problem ends the process in there
      undoRestore();
    }
  }
  if (cubeFileName) cubeFinish(); // exits when cubes were written
  printProblemStats(filename);
  exit(timed_out ? 0 : 20);
}
