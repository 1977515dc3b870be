// --check-model=FILE: judges a claimed model against the problem as the
// solver itself reads it (readProblem: its grammar, its compressed inputs,
// its refusals), so that a runner that hands the problem to other solvers
// accepts a model exactly when every clause the solver would have solved
// holds. The model is the "v" lines of FILE, as a solver prints them, ended
// by 0; a variable it leaves out makes none of its literals true. Nothing is
// set up or searched, and no timetable.dat line is written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/driver.h"
#include "search/search.h"
#include "theory/theory.h"

const char *model_check_name = nullptr;

bool checkModelOption(const char *value) {
  if (!*value) {
    fprintf(stderr, "tarvik: --check-model needs a file name\n");
    return false;
  }
  model_check_name = value;
  return true;
}

[[noreturn]] static void refuseModel(const char *why) {
  printf("c The model in %s %s.\n", model_check_name, why);
  exit(1);
}

// The reader's variable for the file's variable v (1-based), or -1 when v
// occurs in no clause kept. orig_varnum is strictly increasing.
static int readerVariable(long long v) {
  int lo = 0, hi = NVARS;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (orig_varnum[mid] + 1 < v)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < NVARS && orig_varnum[lo] + 1 == v ? lo : -1;
}

static inline bool lineBlank(int c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// One literal of a v line, from its first byte c; the byte after it is left
// in *c. Refuses what is not a whole number within the int range.
static long long readModelLiteral(FILE *f, int *c) {
  bool negative = *c == '-';
  if (negative) *c = getc(f);
  if (*c < '0' || *c > '9') refuseModel("holds a v line with a non-number");
  long long v = 0;
  for (; *c >= '0' && *c <= '9'; *c = getc(f))
    if ((v = v * 10 + (*c - '0')) > 2147483647LL)
      refuseModel("holds a literal beyond the int range");
  if (*c != EOF && *c != '\n' && !lineBlank(*c))
    refuseModel("holds a v line with a non-number");
  return negative ? -v : v;
}

// Reads the model's v lines into value (by the reader's variable: 0 not
// given, else the true literal's index + 1); other lines are skipped. The
// table has the problem's size, whatever numbers the file holds, and the
// file is read byte by byte, so no line of it is held whole.
static void readModel(std::vector<int> *value) {
  FILE *f = fopen(model_check_name, "r");
  if (!f) {
    printf("c The model in %s cannot be opened: %s.\n", model_check_name,
           strerror(errno));
    exit(1);
  }
  value->assign((size_t)NVARS, 0);
  bool ended = false;
  for (int c = getc(f); c != EOF;) { // at the start of a line
    while (lineBlank(c)) c = getc(f);
    bool vLine = c == 'v';
    if (vLine) vLine = (c = getc(f)) == '\n' || c == EOF || lineBlank(c);
    while (c != '\n' && c != EOF) {
      if (!vLine || lineBlank(c)) {
        c = getc(f);
        continue;
      }
      long long d = readModelLiteral(f, &c);
      if (ended) refuseModel("goes on after its closing 0");
      if (d == 0) {
        ended = true;
        continue;
      }
      int var = readerVariable(d < 0 ? -d : d);
      if (var < 0) continue; // in no clause: it makes none hold
      int lit = 2 * var + (d > 0);
      if ((*value)[var] == (lit ^ 1) + 1)
        refuseModel("sets a variable both true and false");
      (*value)[var] = lit + 1;
    }
    if (c == '\n') c = getc(f);
  }
  bool failed = ferror(f);
  fclose(f);
  if (failed) refuseModel("cannot be read");
  if (!ended) refuseModel("has no closing 0");
}

void checkModel() {
  guardOutput();
  if (cubeFileName || proof_name) {
    fprintf(stderr, "tarvik: --check-model does not combine with --cubes or "
                    "--proof\n");
    exit(1);
  }
  CONTRADICTION.flag = 0;
  if (!filename || !readProblem(filename)) {
    printf("c Problem reading CNF file.\n");
    exit(1);
  }
  if (CONTRADICTION.flag) {
    printf("c %s holds an empty clause: no model satisfies it.\n", filename);
    exit(1);
  }
  std::vector<int> value;
  readModel(&value);
  for (int slot = 1; slot < NLENSLOTS; slot++) {
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      bool holds = false;
      for (int j = 0; j < cl->len && !holds; j++)
        holds = value[cl->lits[j] >> 1] == cl->lits[j] + 1;
      if (holds) continue;
      printf("c The model in %s does not satisfy the clause", model_check_name);
      for (int j = 0; j < cl->len; j++) {
        int v = orig_varnum[cl->lits[j] >> 1] + 1;
        printf(" %d", (cl->lits[j] & 1) ? v : -v);
      }
      printf(" 0 of %s.\n", filename);
      exit(1);
    }
  }
  printf("c The model in %s satisfies every clause of %s.\n", model_check_name,
         filename);
  exit(0);
}
