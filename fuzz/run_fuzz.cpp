// libFuzzer harness around a whole run on tiny inputs: read, preprocess,
// search and report, with the options drawn from a hash of the input (one
// input in four runs the lookahead engine, which has no branch cap: the
// inputs are small) and a cap of 256 branches (a time limit below zero times
// out at the first check).
// A satisfiable run ends the process inside the search, so every input runs
// in a forked child, and the child's coverage counters are copied back to
// this process before libFuzzer reads them. The child's output is judged
// here: a crash, a hang, a panic or "c FATAL" line, a model that leaves a
// clause false, or "unsatisfiable" for a problem that brute force satisfies
// is a fault, and the input is saved by libFuzzer as a crash. An answered
// text file is also handed, as it is, to the installed peers (cadical,
// minisat): a peer that takes the file must give the same answer, so that
// what the reader accepts means what those solvers read in it. Where brute
// force is too slow, a peer answers the problem as the reader took it.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fuzz/harness.h"
#include "heuristics/heuristics.h"
#include "lookahead/run.h"
#include "theory/theory.h"

void coverageCounters(uint8_t **start, uint8_t **stop); // fuzz/counters.cpp

// The reader's clauses, written by the child before the run, in the
// renumbered variables, with the map back to the file's variables.
static constexpr int kMaxVars = 64, kMaxLits = 4096, kMaxClauses = 2048;
static constexpr int kBruteVars = 20;
struct Shared {
  int status; // 0: nothing captured; 1: captured; 2: too big; 3: empty clause
  int nvars, nclauses;
  int orig[kMaxVars];
  int start[kMaxClauses + 1]; // clause c is lits[start[c] .. start[c + 1])
  int lits[kMaxLits];
  int countersCopied;
};

static MemFile input, output, asRead;
static Shared *shared;
static uint8_t *counters, *counterCopy;
static size_t counterSize;
static char scratchDir[64];

static int removeEntry(const char *path, const struct stat *, int, FTW *) {
  remove(path);
  return 0;
}

// The scratch folder goes when the fuzzer ends normally; the children leave
// through _exit and never run this.
static void removeScratchDir() {
  if (scratchDir[0]) nftw(scratchDir, removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  memFileOpen(&input, "cnf");
  memFileOpen(&output, "out");
  memFileOpen(&asRead, "as-read");
  shared = (Shared *)mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  uint8_t *stop;
  coverageCounters(&counters, &stop);
  counterSize = (size_t)(stop - counters);
  counterCopy = (uint8_t *)mmap(nullptr, counterSize ? counterSize : 1,
                                PROT_READ | PROT_WRITE,
                                MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED || counterCopy == MAP_FAILED) abort();
  // The child runs here, where timetable.dat is /dev/null.
  snprintf(scratchDir, sizeof scratchDir, "/tmp/tarvik-runfuzz.XXXXXX");
  if (!mkdtemp(scratchDir)) abort();
  std::string table = std::string(scratchDir) + "/timetable.dat";
  if (symlink("/dev/null", table.c_str()) != 0) abort();
  atexit(removeScratchDir);
  return 0;
}

static uint64_t hashBytes(const uint8_t *data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 1099511628211ull;
  return h ^ (h >> 29);
}

// Runs last at the child's exit (before libFuzzer's own exit hook, which
// would take any exit inside the fuzz target for a fault).
static void childExit(int status, void *) {
  fflush(stdout);
  if (counterSize) memcpy(counterCopy, counters, counterSize);
  shared->countersCopied = 1;
  _exit(status);
}

static void captureClauses() {
  if (CONTRADICTION.flag) {
    shared->status = 3;
    return;
  }
  shared->status = 2;
  if (NVARS > kMaxVars) return;
  int c = 0, n = 0;
  for (int slot = 1; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      if (c == kMaxClauses || n + cl->len > kMaxLits) return;
      shared->start[c++] = n;
      for (int j = 0; j < cl->len; j++) shared->lits[n++] = cl->lits[j];
    }
  shared->start[c] = n;
  shared->nclauses = c;
  shared->nvars = NVARS;
  for (int v = 0; v < NVARS; v++) shared->orig[v] = orig_varnum[v];
  shared->status = 1;
}

[[noreturn]] static void childRun(const uint8_t *data, size_t size) {
  signal(SIGALRM, SIG_DFL);
  alarm(30);
  if (chdir(scratchDir) != 0) _exit(98);
  dup2(output.fd, 1);
  on_exit(childExit, nullptr);
  CONTRADICTION.flag = 0;
  if (readProblem(input.path)) captureClauses();
  uint64_t h = hashBytes(data, size);
  FINDNEXTFN = (int)(h % 6);
  DOEQS = (h >> 3) & 1;
  DOHYP = (h >> 4) & 1;
  DOPPB = (h >> 5) & 1;
  DOLPB = (h >> 6) & 1;
  DOCPB = (h >> 7) & 1;
  DPL_debug = ((h >> 20) & 15) == 0;
  pcr = ((h >> 24) & 7) == 0 ? 3 : 0;
  if (((h >> 28) & 3) == 0) { // one input in four: the lookahead engine
    engineOption("lookahead");
    if ((h >> 30) & 1) noDoubleLookaheadOption();
    if ((h >> 31) & 1) noLocalLearningOption();
    if ((h >> 32) & 1) noNecessaryOption();
  }
  time_out_val = -1.0; // the branch cap: time out when 256 branches are tried
  filename = input.path;
  runSolver(0, (int)((h >> 8) % 1000));
}

[[noreturn]] static void fault(const std::string &what,
                               const std::string &out) {
  fprintf(stderr, "run fault: %s\n--- output ---\n%.4000s\n--- end ---\n",
          what.c_str(), out.c_str());
  abort();
}

static bool clauseTrue(int c, const std::vector<int> &model) {
  for (int j = shared->start[c]; j < shared->start[c + 1]; j++) {
    int lit = shared->lits[j];
    size_t v = (size_t)shared->orig[lit >> 1] + 1;
    if (v < model.size() && model[v] == ((lit & 1) ? 1 : -1)) return true;
  }
  return false;
}

// The model ("v" lines, ended by 0) as values by the file's variable numbers.
static std::vector<int> parseModel(const std::string &out) {
  std::vector<int> model;
  for (size_t at = out.find("\nv "); at != std::string::npos;
       at = out.find("\nv ", at + 1)) {
    const char *p = out.c_str() + at + 3;
    for (;;) {
      char *end;
      long d = strtol(p, &end, 10);
      if (end == p || d == 0) break;
      size_t v = (size_t)(d < 0 ? -d : d);
      if (v >= model.size()) model.resize(v + 1, 0);
      model[v] = d < 0 ? -1 : 1;
      p = end;
    }
  }
  return model;
}

static bool bruteForceable() {
  return shared->nvars <= kBruteVars &&
         ((uint64_t)shared->nclauses << shared->nvars) <= (1u << 24);
}

static bool bruteForceSatisfiable() {
  int n = shared->nvars;
  std::vector<uint32_t> pos(shared->nclauses), negs(shared->nclauses);
  for (int c = 0; c < shared->nclauses; c++)
    for (int j = shared->start[c]; j < shared->start[c + 1]; j++) {
      int lit = shared->lits[j];
      ((lit & 1) ? pos : negs)[c] |= 1u << (lit >> 1);
    }
  for (uint32_t a = 0; a < (1u << n); a++) {
    bool all = true;
    for (int c = 0; c < shared->nclauses && all; c++)
      all = (a & pos[c]) || (~a & negs[c]);
    if (all) return true;
  }
  return false;
}

// A peer's answer on a file: 10 or 20, or -1 when it refuses the file,
// fails or runs out of its 20 seconds.
static int peerAnswer(const char *solver, const char *quiet, const char *path) {
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    int nul = open("/dev/null", O_WRONLY);
    dup2(nul, 1);
    dup2(nul, 2);
    alarm(20);
    execl(solver, solver, quiet, path, (char *)nullptr);
    _exit(127);
  }
  int ws;
  while (waitpid(pid, &ws, 0) < 0) {
  }
  int status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return status == 10 || status == 20 ? status : -1;
}

struct Peer {
  const char *path, *quiet;
};
static const Peer kPeers[] = {{"/usr/bin/cadical", "-q"},
                              {"/usr/bin/minisat", "-verb=0"}};

static void checkPeersOnFile(int status, const std::string &out) {
  for (const Peer &p : kPeers) {
    if (access(p.path, X_OK) != 0) continue;
    int answer = peerAnswer(p.path, p.quiet, input.path);
    if (answer != -1 && answer != status)
      fault(std::string(p.path) + " answers the file " +
                std::to_string(answer) + ", the run " + std::to_string(status),
            out);
  }
}

// The problem as the reader took it, in plain DIMACS, to the first peer.
static void checkPeerOnProblemAsRead(int status, const std::string &out) {
  std::string text = "p cnf " + std::to_string(shared->nvars) + " " +
                     std::to_string(shared->nclauses) + "\n";
  for (int c = 0; c < shared->nclauses; c++) {
    for (int j = shared->start[c]; j < shared->start[c + 1]; j++) {
      int lit = shared->lits[j];
      text +=
          std::to_string((lit & 1) ? (lit >> 1) + 1 : -((lit >> 1) + 1)) + " ";
    }
    text += "0\n";
  }
  memFileWrite(&asRead, (const uint8_t *)text.data(), text.size());
  for (const Peer &p : kPeers) {
    if (access(p.path, X_OK) != 0) continue;
    int answer = peerAnswer(p.path, p.quiet, asRead.path);
    if (answer != -1 && answer != status)
      fault(std::string(p.path) + " answers the problem as read " +
                std::to_string(answer) + ", the run " + std::to_string(status),
            out);
    return;
  }
}

static bool allText(const uint8_t *data, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (!((data[i] >= 32 && data[i] < 127) || (data[i] >= 9 && data[i] <= 13)))
      return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  long declared = declaredVars(data, size);
  if (size > 4096 || declared > 1000) return -1; // tiny inputs only
  memFileWrite(&input, data, size);
  if (ftruncate(output.fd, 0) != 0) abort();
  shared->status = 0;
  shared->countersCopied = 0;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) childRun(data, size);
  int ws;
  while (waitpid(pid, &ws, 0) < 0) {
  }
  if (shared->countersCopied && counterSize)
    memcpy(counters, counterCopy, counterSize);

  struct stat st;
  fstat(output.fd, &st);
  std::string out((size_t)st.st_size, '\0');
  if (st.st_size && pread(output.fd, &out[0], out.size(), 0) < 0) abort();

  if (WIFSIGNALED(ws))
    fault(WTERMSIG(ws) == SIGALRM
              ? "hang (30 s)"
              : "killed by signal " + std::to_string(WTERMSIG(ws)),
          out);
  int status = WEXITSTATUS(ws);
  if (out.find("c FATAL") != std::string::npos ||
      out.find("FATAL ERROR") != std::string::npos)
    fault("fatal line, exit status " + std::to_string(status), out);
  switch (status) {
  case 1:
    if (out.find("c Problem reading CNF file.") == std::string::npos)
      fault("exit status 1 without a read error", out);
    if (shared->status != 0) fault("a read problem was not run", out);
    break;
  case 0:
    if (out.find("\ns UNKNOWN\n") == std::string::npos)
      fault("exit status 0 without s UNKNOWN", out);
    break;
  case 10: {
    if (out.find("\ns SATISFIABLE\n") == std::string::npos)
      fault("exit status 10 without s SATISFIABLE", out);
    if (shared->status == 3) fault("satisfiable with an empty clause", out);
    if (shared->status != 1) break;
    std::vector<int> model = parseModel(out);
    for (int c = 0; c < shared->nclauses; c++)
      if (!clauseTrue(c, model))
        fault("model leaves clause " + std::to_string(c) + " false", out);
    break;
  }
  case 20:
    if (out.find("\ns UNSATISFIABLE\n") == std::string::npos)
      fault("exit status 20 without s UNSATISFIABLE", out);
    if (shared->status == 1 && bruteForceable() && bruteForceSatisfiable())
      fault("unsatisfiable, but brute force finds a model", out);
    break;
  default:
    fault("exit status " + std::to_string(status), out);
  }
  if ((status == 10 || status == 20) && allText(data, size)) {
    checkPeersOnFile(status, out);
    if (shared->status == 1 && status == 20 && !bruteForceable())
      checkPeerOnProblemAsRead(status, out);
  }
  return 0;
}
