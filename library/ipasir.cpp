// libtarvik: the incremental interface (tarvik/ipasir.h) and the library's
// own calls (tarvik/tarvik.h) over one LookaheadSolver per handle. A handle
// owns its engine, the state of the interface (INPUT, SAT, UNSAT), the
// caller's callbacks, its time limit and its proof file; nothing is shared
// between handles and nothing here prints or ends the process.
//
// The engine's proof callback carries every lemma it derives: it feeds the
// proof file and the learn callback alike, so either one (or both) turns it
// on. The engine's terminate callback is the caller's, the time limit and a
// failed proof write in one.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "library/proof_file.h"
#include "lookahead/solver.h"
#include "tarvik/tarvik.h"

namespace {

enum State { INPUT, SAT, UNSAT };

struct Handle {
  LookaheadSolver engine;
  State state = INPUT;
  // of the last call that failed (the engine's aside), set without
  // allocating
  char error[512] = "";
  int64_t solves = 0;

  // The assumptions of the next solve, handed to the engine only when it
  // starts: a solve refused before that (inside a clause, a lost proof, an
  // engine error) still drops them, so they hold for one solve and never
  // pile up.
  std::vector<int32_t> assumed;
  bool assumedLost = false; // one of them found no memory
  bool clauseOpen = false;  // literals added since the last 0

  void *termData = nullptr;
  int (*termFn)(void *) = nullptr;
  double timeLimit = 0; // processor seconds of a solve, 0: none
  double deadline = 0;  // the calling thread's clock when it is up
  uint32_t polls = 0;   // the engine's stop checks in this solve

  void *learnData = nullptr;
  void (*learnFn)(void *, int32_t *) = nullptr;
  int learnMax = 0;
  int64_t learned = 0;
  std::vector<int32_t> clause; // a learnt clause with its 0

  ProofFile proof;
};

Handle *handleOf(void *solver) { return static_cast<Handle *>(solver); }

double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// The engine polls this every few lookaheads (some 100,000 times a second);
// the thread's clock is a system call, so it is read on every 8th poll
// only, which costs the search under 1% and is late by microseconds.
int stopCheck(void *context) {
  Handle *h = handleOf(context);
  if (h->termFn && h->termFn(h->termData)) return 1;
  if (h->timeLimit > 0 && (h->polls++ & 7) == 0 &&
      threadSeconds() >= h->deadline)
    return 1;
  return h->proof.failed();
}

void proofStep(void *context, char kind, const int *lits, int n) {
  Handle *h = handleOf(context);
  h->proof.step(kind, lits, n);
  if (kind != 'a' || !h->learnFn || n > h->learnMax) return;
  try {
    h->clause.assign(lits, lits + n);
    h->clause.push_back(0);
  } catch (const std::bad_alloc &) {
    return; // a clause the caller does not get: learning is optional
  }
  h->learned++;
  h->learnFn(h->learnData, h->clause.data());
}

// The engine's callbacks as the handle's settings ask for them.
void connect(Handle *h) {
  bool lemmas = h->proof.isOpen() || (h->learnFn && h->learnMax >= 0);
  h->engine.setProof(h, lemmas ? proofStep : nullptr);
  bool stops = h->termFn || h->timeLimit > 0 || h->proof.isOpen();
  h->engine.setTerminate(h, stops ? stopCheck : nullptr);
}

int refuse(Handle *h, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int refuse(Handle *h, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(h->error, sizeof h->error, format, args);
  va_end(args);
  return -1;
}

// The engine's switches by name: where each is and its range.
struct OptionRow {
  const char *name;
  bool LookaheadSolver::Switches::*flag; // null: jumpDepth
  int low, high;
};
const OptionRow kOptions[] = {
    {"double-lookahead", &LookaheadSolver::Switches::doubleLookahead, 0, 1},
    {"local-learning", &LookaheadSolver::Switches::localLearning, 0, 1},
    {"necessary", &LookaheadSolver::Switches::necessary, 0, 1},
    {"jump-depth", nullptr, -1, 16},
};

const OptionRow *optionNamed(const char *name) {
  if (!name) return nullptr;
  for (const OptionRow &row : kOptions)
    if (strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

const char *const kStatistics[] = {
    "solves",          "nodes",     "leaves",         "lookaheads",
    "failed_literals", "necessary", "local_binaries", "double_lookaheads",
    "double_failed",   "max_depth", "learned",
};

// The assumptions go to the engine, which takes them for its next solve;
// false (and none go) when that solve is refused here.
bool handOverAssumptions(Handle *h) {
  const char *refused = h->clauseOpen
                            ? "solve called inside a clause (add 0 to end it)"
                        : h->assumedLost    ? "out of memory for an assumption"
                        : h->proof.failed() ? h->proof.error()
                                            : nullptr;
  // -INT32_MIN has no int: its stand-in is as far out of the engine's
  // range, which refuses it as it refuses that literal in a clause
  if (!refused && !h->engine.error()[0])
    for (int32_t lit : h->assumed)
      h->engine.assume(lit == INT32_MIN ? INT32_MIN + 1 : lit);
  h->assumed.clear();
  h->assumedLost = false;
  if (refused) return refuse(h, "%s", refused), false;
  return true;
}

} // namespace

extern "C" {

const char *ipasir_signature(void) {
  return "tarvik-lookahead " TARVIK_VERSION;
}

const char *tarvik_version(void) { return TARVIK_VERSION; }

void *ipasir_init(void) {
  try {
    return new Handle;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void ipasir_release(void *solver) { delete handleOf(solver); }

void ipasir_add(void *solver, int32_t lit) {
  Handle *h = handleOf(solver);
  if (!h) return;
  h->state = INPUT;
  h->clauseOpen = lit != 0;
  h->engine.add(lit);
}

void ipasir_assume(void *solver, int32_t lit) {
  Handle *h = handleOf(solver);
  if (!h) return;
  h->state = INPUT;
  try {
    h->assumed.push_back(lit);
  } catch (const std::bad_alloc &) {
    h->assumedLost = true;
  }
}

int ipasir_solve(void *solver) {
  Handle *h = handleOf(solver);
  if (!h) return 0;
  h->state = INPUT;
  h->error[0] = 0;
  h->solves++;
  if (!handOverAssumptions(h)) return 0;
  h->polls = 0;
  if (h->timeLimit > 0) h->deadline = threadSeconds() + h->timeLimit;
  int r = h->engine.solve();
  if (h->proof.isOpen() && !h->proof.flush())
    return refuse(h, "%s", h->proof.error()), 0;
  if (r == LookaheadSolver::SATISFIABLE) h->state = SAT;
  if (r == LookaheadSolver::UNSATISFIABLE) h->state = UNSAT;
  return r;
}

// A variable the clauses and assumptions never named is in no clause:
// false, as the model's unconstrained variables are.
int32_t ipasir_val(void *solver, int32_t lit) {
  Handle *h = handleOf(solver);
  if (!h || h->state != SAT || lit == 0 || lit == INT32_MIN) return 0;
  int32_t v = h->engine.val(lit);
  return v ? v : -lit;
}

int ipasir_failed(void *solver, int32_t lit) {
  Handle *h = handleOf(solver);
  if (!h || h->state != UNSAT) return 0;
  return h->engine.failed(lit) ? 1 : 0;
}

void ipasir_set_terminate(void *solver, void *data,
                          int (*terminate)(void *data)) {
  Handle *h = handleOf(solver);
  if (!h) return;
  h->termData = data;
  h->termFn = terminate;
  connect(h);
}

void ipasir_set_learn(void *solver, void *data, int max_length,
                      void (*learn)(void *data, int32_t *clause)) {
  Handle *h = handleOf(solver);
  if (!h) return;
  h->learnData = data;
  h->learnFn = learn;
  h->learnMax = max_length;
  connect(h);
}

int tarvik_set_time_limit(void *solver, double seconds) {
  Handle *h = handleOf(solver);
  if (!h) return -1;
  if (!(seconds >= 0))
    return refuse(h, "a time limit is 0 or more seconds, not %g", seconds);
  h->error[0] = 0;
  h->timeLimit = std::isinf(seconds) ? 0 : seconds;
  connect(h);
  return 0;
}

int tarvik_set_option(void *solver, const char *name, int value) {
  Handle *h = handleOf(solver);
  if (!h) return -1;
  const OptionRow *row = optionNamed(name);
  if (!row) return refuse(h, "no option '%s'", name ? name : "");
  if (value < row->low || value > row->high)
    return refuse(h, "option '%s' is %d to %d, not %d", row->name, row->low,
                  row->high, value);
  h->error[0] = 0;
  LookaheadSolver::Switches &sw = h->engine.switches();
  if (row->flag)
    sw.*(row->flag) = value != 0;
  else
    sw.jumpDepth = value;
  return 0;
}

int tarvik_get_option(void *solver, const char *name, int *value) {
  Handle *h = handleOf(solver);
  if (!h) return -1;
  if (!value) return refuse(h, "an option's value needs a place to go");
  const OptionRow *row = optionNamed(name);
  if (!row) return refuse(h, "no option '%s'", name ? name : "");
  h->error[0] = 0;
  const LookaheadSolver::Switches &sw = h->engine.switches();
  *value = row->flag ? (int)(sw.*(row->flag)) : sw.jumpDepth;
  return 0;
}

int tarvik_set_memory_limit(void *solver, uint64_t bytes) {
  Handle *h = handleOf(solver);
  if (!h) return -1;
  h->engine.setMemoryLimit(bytes);
  return 0;
}

int tarvik_set_proof(void *solver, const char *path, int binary) {
  Handle *h = handleOf(solver);
  if (!h) return -1;
  if (h->solves > 0)
    return refuse(h, "a proof file is set before the first solve");
  if (!path || !*path) return refuse(h, "a proof file needs a path");
  if (!h->proof.open(path, binary != 0)) {
    refuse(h, "%s", h->proof.error());
    h->proof.reset();
    connect(h);
    return -1;
  }
  h->error[0] = 0;
  connect(h);
  return 0;
}

int64_t tarvik_statistic(void *solver, const char *name) {
  Handle *h = handleOf(solver);
  if (!h || !name) return -1;
  const LookaheadSolver::Stats &st = h->engine.stats();
  const int64_t values[] = {
      h->solves,       st.nodes,     st.leaves,        st.lookaheads,
      st.failed,       st.necessary, st.localBinaries, st.doubleLookaheads,
      st.doubleFailed, st.maxDepth,  h->learned,
  };
  static_assert(sizeof values / sizeof *values ==
                sizeof kStatistics / sizeof *kStatistics);
  for (size_t k = 0; k < sizeof values / sizeof *values; k++)
    if (strcmp(kStatistics[k], name) == 0) return values[k];
  return -1;
}

const char *tarvik_statistic_name(int index) {
  const int n = (int)(sizeof kStatistics / sizeof *kStatistics);
  return index >= 0 && index < n ? kStatistics[index] : nullptr;
}

int32_t tarvik_vars(void *solver) {
  Handle *h = handleOf(solver);
  return h ? h->engine.vars() : 0;
}

const char *tarvik_error(void *solver) {
  Handle *h = handleOf(solver);
  if (!h) return "no solver";
  if (h->error[0]) return h->error;
  return h->engine.error();
}

} // extern "C"
