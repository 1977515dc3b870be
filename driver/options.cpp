// The command line: the option scan only writes the settings globals; the
// run itself (driver/run.cpp) reads them afterwards.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/conquer.h"
#include "driver/driver.h"
#include "lookahead/run.h"
#include "search/search.h"

static void printUsageText() {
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
}

void usage() {
  printUsageText();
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

// ---------------------------------------------------------- long options
// "--name" or "--name=VALUE", matched on the whole name. The single-dash scan
// only ever took such a word for a file name, so none of them changes what
// an existing command line does; an unknown one is an error, so that a
// mistyped option is never read as a file name. A bare "--" is still a file
// name as before (a later name replaces it, so "tarvik -- f.cnf" reads
// f.cnf). A new option is one more row of kLongOptions.

static bool helpOption(const char *, int *);
static bool versionOption(const char *, int *);

// --time=SECONDS: fractions allowed, only a finite number above 0. It sets
// the limit itself; a later -t N with N > 0 replaces it, as -t replaces -t.
static bool timeOption(const char *value, int *timelimit) {
  char *end;
  double s = strtod(value, &end);
  if (end == value || *end != 0 || !std::isfinite(s) || !(s > 0)) {
    fprintf(stderr,
            "tarvik: --time needs a positive number of seconds, not '%s'\n",
            value);
    return false;
  }
  time_out_val = s;
  *timelimit = 0;
  return true;
}

static bool timetableOption(const char *value, int *) {
  if (!*value) {
    fprintf(stderr, "tarvik: --timetable needs a file name\n");
    return false;
  }
  timetable_name = value;
  return true;
}

static bool noTimetableOption(const char *, int *) {
  timetable_name = nullptr;
  return true;
}

// --proof=FILE and --proof-format=text|binary: the file is opened by
// runSolver, before the problem is read.
static bool proofOption(const char *value, int *) {
  if (!*value) {
    fprintf(stderr, "tarvik: --proof needs a file name\n");
    return false;
  }
  proof_name = value;
  return true;
}

static bool proofFormatOption(const char *value, int *) {
  if (strcmp(value, "text") == 0) {
    proof_binary = 0;
  } else if (strcmp(value, "binary") == 0) {
    proof_binary = 1;
  } else {
    fprintf(stderr, "tarvik: --proof-format is text or binary, not '%s'\n",
            value);
    return false;
  }
  return true;
}

struct LongOption {
  const char *name;      // after the two dashes
  const char *valueName; // --name=VALUE; null for an option without a value
  const char *help;      // its text in --help
  bool (*apply)(const char *value, int *timelimit); // false: refused
  bool valueOptional = false; // --name alone is allowed too (value null)
};

static const LongOption kLongOptions[] = {
    {"help", nullptr, "print this text and exit", helpOption},
    {"version", nullptr, "print the version and the build type and exit",
     versionOption},
    {"time", "SECONDS",
     "processor-time limit, fractions allowed (as -t, which takes whole "
     "seconds)",
     timeOption},
    {"timetable", "FILE", "append the run's statistics line to FILE",
     timetableOption},
    {"no-timetable", nullptr, "append no statistics line", noTimetableOption},
    {"cubes", "FILE",
     "write cubes of the search to FILE (iCNF) instead of solving",
     [](const char *v, int *) { return cubesOption(v); }},
    {"cube-count", "K", "cutoff: a budget of K leaves (default 1000)",
     [](const char *v, int *) { return cubeCountOption(v); }},
    {"cube-depth", "D", "cutoff: D decisions deep",
     [](const char *v, int *) { return cubeDepthOption(v); }},
    {"proof", "FILE", "write a DRAT proof of an unsatisfiable answer to FILE",
     proofOption},
    {"proof-format", "F", "the proof's format: text (default) or binary DRAT",
     proofFormatOption},
    {"check-model", "FILE", "check the model on FILE's v lines; solve nothing",
     [](const char *v, int *) { return checkModelOption(v); }},
    {"progress", "SECONDS",
     "a progress line every SECONDS of processor time (default 5)",
     [](const char *v, int *) { return progressOption(v); }, true},
    {"engine", "NAME",
     "search engine: closure (default, the one above) or lookahead",
     [](const char *v, int *) { return engineOption(v); }},
    {"no-double-lookahead", nullptr, "lookahead engine: no double lookahead",
     [](const char *, int *) { return noDoubleLookaheadOption(); }},
    {"no-local-learning", nullptr,
     "lookahead engine: no hyper-binary resolvents",
     [](const char *, int *) { return noLocalLearningOption(); }},
    {"no-necessary", nullptr, "lookahead engine: no necessary assignments",
     [](const char *, int *) { return noNecessaryOption(); }},
    {"jump-depth", "D",
     "lookahead engine: top levels walked by discrepancies (0: none)",
     [](const char *v, int *) { return jumpDepthOption(v); }},
    {"jobs", "N", "lookahead engine, iCNF problem: N threads solve its cubes",
     [](const char *v, int *) { return conquerJobsOption(v); }},
    {"cube-queue", "DIR",
     "lookahead engine, iCNF problem: take its cubes from the queue in DIR, "
     "shared with other processes",
     [](const char *v, int *) { return cubeQueueOption(v); }},
};

static bool helpOption(const char *, int *) {
  printUsageText();
  printf("  Long options:\n");
  for (const LongOption &o : kLongOptions) {
    char form[64];
    snprintf(form, sizeof form, "--%s%s%s%s", o.name,
             !o.valueName      ? ""
             : o.valueOptional ? "[="
                               : "=",
             o.valueName ? o.valueName : "", o.valueOptional ? "]" : "");
    printf("    %-22s %s\n", form, o.help);
  }
  exit(0);
}

#ifndef TARVIK_VERSION
#define TARVIK_VERSION "unknown"
#endif
#ifndef TARVIK_BUILD_TYPE
#define TARVIK_BUILD_TYPE ""
#endif

static bool versionOption(const char *, int *) {
  printf("tarvik %s\n", TARVIK_VERSION);
  printf("Build type: %s\n", TARVIK_BUILD_TYPE[0] ? TARVIK_BUILD_TYPE : "none");
  exit(0);
}

// arg is "--" followed by at least one character.
static bool longOption(const char *arg, int *timelimit) {
  const char *name = arg + 2;
  const char *eq = strchr(name, '=');
  size_t len = eq ? (size_t)(eq - name) : strlen(name);
  for (const LongOption &o : kLongOptions) {
    if (strlen(o.name) != len || strncmp(o.name, name, len) != 0) continue;
    if (o.valueName && !eq && !o.valueOptional) {
      fprintf(stderr, "tarvik: --%s needs a value: --%s=%s\n", o.name, o.name,
              o.valueName);
      return false;
    }
    if (!o.valueName && eq) {
      fprintf(stderr, "tarvik: --%s takes no value\n", o.name);
      return false;
    }
    // an optional value left out is null, told apart from an empty one
    return o.apply(eq ? eq + 1 : o.valueOptional ? nullptr : "", timelimit);
  }
  fprintf(stderr, "tarvik: unknown option %s\n", arg);
  return false;
}

// The four-letter forms are matched on the three characters after the dash
// and tested first, so -hyp is not -h and -ppb/-pcr are not -p; one-letter
// forms are matched on the character after the dash alone.
bool scanOptions(int argc, char **argv, int *timelimit, int *seed) {
  if (argc < 2) return false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] != '-') {
      filename = arg;
    } else if (arg[1] == '-' && arg[2] != 0) {
      if (!longOption(arg, timelimit)) return false;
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
