// The conquering of an incremental problem's cubes in one process (see
// conquer.h): the two queues, the workers, and the command-line run that
// reports their answer.
#include "driver/conquer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "driver/driver.h"
#include "lookahead/run.h"

// ------------------------------------------------------------- clocks

static double threadSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static double wallSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Milliseconds of a clock that costs next to nothing to read (a few
// milliseconds coarse): what rate-limits the dearer checks.
static int64_t coarseMillis() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// ------------------------------------------------------ in-process queue

namespace {

class InProcessQueue : public CubeQueue {
public:
  explicit InProcessQueue(int64_t total) : total_(total) {}
  int64_t claim() override {
    if (stop_.load(std::memory_order_relaxed)) return -1;
    int64_t cube = next_.fetch_add(1);
    return cube < total_ ? cube : -1;
  }
  void record(int64_t, CubeAnswer answer) override {
    if (answer == CUBE_REFUTED) refuted_++;
  }
  bool stopped() override { return stop_.load(std::memory_order_relaxed); }
  void stopAll(int64_t) override { stop_ = true; }
  // Each cube is claimed once and recorded once.
  bool allRefuted() override { return refuted_ == total_; }
  std::string error() const override { return ""; }

private:
  const int64_t total_;
  std::atomic<int64_t> next_{0}, refuted_{0};
  std::atomic<bool> stop_{false};
};

// ---------------------------------------------------------- folder queue
// The folder holds:
//   next          "NEXT END": the next cube to claim (0-based) and the end
//                 of the claimable range (exclusive; at most the cube
//                 count); every claim holds an exclusive flock(2) on it
//   problem       "cubes TOTAL fingerprint HEX", written by the first
//                 claimant under that lock and checked by every later one
//   done.HOST.PID one line "CUBE ANSWER" (1-based, UNSAT, SAT or UNKNOWN)
//                 per cube that process finished; no file has two writers
//   stop          made when a cube is satisfiable (its number inside)
// A claimed cube without its line in a done file was lost (its process
// ended before it finished): the problem is unsatisfiable only when every
// cube has an UNSAT line. Each line is written by an open, a write and a
// close of its own, which a shared network file system makes visible to
// the other machines. A claimant that wants a range of the cubes writes
// "NEXT END" before the first claim.

const char *answerWord(CubeAnswer a) {
  return a == CUBE_REFUTED       ? "UNSAT"
         : a == CUBE_SATISFIABLE ? "SAT"
                                 : "UNKNOWN";
}

// A file's text, up to cap bytes; false when it cannot be read.
bool readSmallFile(const std::string &path, std::string *text, size_t cap) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buf[4096];
  ssize_t n;
  while (text->size() < cap && (n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    text->append(buf, (size_t)n);
  }
  close(fd);
  return true;
}

// Writes text as the whole content of the open file fd.
bool rewrite(int fd, const char *text) {
  size_t n = strlen(text);
  return pwrite(fd, text, n, 0) == (ssize_t)n && ftruncate(fd, (off_t)n) == 0;
}

class FolderQueue : public CubeQueue {
public:
  FolderQueue(const std::string &dir, int64_t total, uint64_t fingerprint)
      : dir_(dir), total_(total), fingerprint_(fingerprint) {
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      setError("cannot make the queue folder " + dir + ": " + strerror(errno));
      return;
    }
    fd_ = open((dir + "/next").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      setError("cannot open " + dir + "/next: " + strerror(errno));
      return;
    }
    char host[256] = "host";
    gethostname(host, sizeof host - 1);
    host[sizeof host - 1] = 0;
    for (char *p = host; *p; p++)
      if (!isalnum((unsigned char)*p) && *p != '-' && *p != '.') *p = '_';
    donePath_ = dir + "/done." + host + "." + std::to_string(getpid());
  }
  ~FolderQueue() override {
    if (fd_ >= 0) close(fd_);
  }

  int64_t claim() override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!error_.empty() || stopped()) return -1;
    while (flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) {
        setError(std::string("cannot lock the queue: ") + strerror(errno));
        return -1;
      }
    int64_t cube = claimLocked();
    flock(fd_, LOCK_UN);
    return cube;
  }

  void record(int64_t cube, CubeAnswer answer) override {
    std::lock_guard<std::mutex> hold(mutex_);
    char line[64];
    int n = snprintf(line, sizeof line, "%" PRId64 " %s\n", cube + 1,
                     answerWord(answer));
    int fd = open(donePath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  0666);
    bool ok = fd >= 0 && write(fd, line, (size_t)n) == n;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) setError("cannot write " + donePath_ + ": " + strerror(errno));
  }

  // The stop file is looked for at most every 50 ms.
  bool stopped() override {
    if (stop_.load(std::memory_order_relaxed)) return true;
    int64_t now = coarseMillis();
    if (now - lastLook_.load(std::memory_order_relaxed) < 50) return false;
    lastLook_ = now;
    if (access((dir_ + "/stop").c_str(), F_OK) == 0) stop_ = true;
    return stop_;
  }

  void stopAll(int64_t cube) override {
    stop_ = true;
    int fd = open((dir_ + "/stop").c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return; // the runner stops the others all the same
    std::string text = std::to_string(cube + 1) + "\n";
    ssize_t written = write(fd, text.data(), text.size());
    (void)written; // its existence is what tells; the number is for people
    close(fd);
  }

  bool allRefuted() override {
    std::vector<bool> refuted((size_t)total_, false);
    int64_t count = 0;
    DIR *d = opendir(dir_.c_str());
    if (!d) return false;
    std::string text;
    while (struct dirent *e = readdir(d)) {
      if (strncmp(e->d_name, "done.", 5) != 0) continue;
      if (!readSmallFile(dir_ + "/" + e->d_name, &text, SIZE_MAX)) continue;
      const char *p = text.c_str();
      long long cube;
      char word[16];
      int used;
      while (sscanf(p, "%lld %15s%n", &cube, word, &used) == 2) {
        p += used;
        if (strcmp(word, "UNSAT") != 0 || cube < 1 || cube > total_) continue;
        if (!refuted[(size_t)(cube - 1)]) count++;
        refuted[(size_t)(cube - 1)] = true;
      }
    }
    closedir(d);
    return count == total_;
  }

  std::string error() const override {
    std::lock_guard<std::mutex> hold(errorLock_);
    return error_;
  }

private:
  void setError(const std::string &why) {
    std::lock_guard<std::mutex> hold(errorLock_);
    if (error_.empty()) error_ = why;
  }

  // Under the lock: the problem file made or checked, then the claim.
  int64_t claimLocked() {
    char expected[128];
    snprintf(expected, sizeof expected,
             "cubes %" PRId64 " fingerprint %016" PRIx64 "\n", total_,
             fingerprint_);
    std::string text;
    std::string problemPath = dir_ + "/problem";
    if (!checked_) {
      if (readSmallFile(problemPath, &text, 256)) {
        if (text != expected) {
          setError("the queue " + dir_ + " holds the cubes of another problem");
          return -1;
        }
      } else {
        int fd = open(problemPath.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || !rewrite(fd, expected)) {
          setError("cannot write " + problemPath + ": " + strerror(errno));
          if (fd >= 0) close(fd);
          return -1;
        }
        close(fd);
      }
      checked_ = true;
    }
    char buf[64] = {0};
    ssize_t n = pread(fd_, buf, sizeof buf - 1, 0);
    if (n < 0) {
      setError(std::string("cannot read the queue: ") + strerror(errno));
      return -1;
    }
    long long next = 0, end = total_;
    if (n > 0) {
      int fields = sscanf(buf, "%lld %lld", &next, &end);
      if (fields < 1 || next < 0 ||
          (fields == 2 && (end < 0 || end > total_))) {
        setError("the queue's next file holds '" + std::string(buf, (size_t)n) +
                 "', not NEXT END");
        return -1;
      }
    }
    if (next >= end) return -1;
    char out[64];
    snprintf(out, sizeof out, "%lld %lld\n", next + 1, end);
    if (!rewrite(fd_, out)) {
      setError(std::string("cannot write the queue: ") + strerror(errno));
      return -1;
    }
    return next;
  }

  const std::string dir_;
  const int64_t total_;
  const uint64_t fingerprint_;
  std::string donePath_;
  int fd_ = -1;
  bool checked_ = false;
  std::mutex mutex_; // one claim or record at a time in this process
  mutable std::mutex errorLock_;
  std::string error_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> lastLook_{0};
};

} // namespace

std::unique_ptr<CubeQueue> CubeQueue::inProcess(int64_t total) {
  return std::make_unique<InProcessQueue>(total);
}

std::unique_ptr<CubeQueue> CubeQueue::inFolder(const std::string &dir,
                                               int64_t total,
                                               uint64_t fingerprint) {
  return std::make_unique<FolderQueue>(dir, total, fingerprint);
}

// FNV-1a over the variable count, the clauses and the cubes (each cube
// closed by a 0 of its own).
uint64_t problemFingerprint(const IncrementalProblem &p) {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&h](int64_t v) {
    for (int k = 0; k < 8; k++) {
      h ^= (uint64_t)(v >> (8 * k)) & 0xFF;
      h *= 1099511628211ULL;
    }
  };
  mix(p.nvars);
  for (int lit : p.clauses) mix(lit);
  for (const auto &cube : p.cubes) {
    for (int lit : cube) mix(lit);
    mix(0);
  }
  return h;
}

std::vector<int64_t> cubeOrder(const IncrementalProblem &p) {
  // A trie of the cubes' prefixes: node 0 is the empty prefix; first[n] is
  // the literal the first cube through n has next, child[(n, lit)] the node
  // below n by lit.
  std::vector<int> first(1, 0);
  std::unordered_map<uint64_t, uint32_t> child;
  size_t n = p.cubes.size();
  std::vector<std::vector<uint32_t>> turns(n); // the levels of its turns
  for (size_t c = 0; c < n; c++) {
    uint32_t node = 0;
    const std::vector<int> &cube = p.cubes[c];
    for (size_t j = 0; j < cube.size(); j++) {
      int lit = cube[j];
      if (first[node] == 0) first[node] = lit;
      if (first[node] != lit) turns[c].push_back((uint32_t)j);
      uint64_t key = (uint64_t)node << 32 | (uint32_t)lit;
      auto [it, fresh] = child.try_emplace(key, (uint32_t)first.size());
      if (fresh) first.push_back(0);
      node = it->second;
    }
  }
  std::vector<int64_t> order(n);
  for (size_t c = 0; c < n; c++) order[c] = (int64_t)c;
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
    const std::vector<uint32_t> &ta = turns[(size_t)a], &tb = turns[(size_t)b];
    if (ta.size() != tb.size()) return ta.size() < tb.size();
    return ta < tb; // a turn higher up (a smaller level) first
  });
  return order;
}

// -------------------------------------------------------------- workers

// A worker's own part of the terminate check: its cube's processor-time
// budget, read from the thread's clock every 256th poll.
struct Conquer::Worker {
  Conquer *owner;
  double cubeStart = 0;
  uint32_t polls = 0;
  bool overTime = false;

  static int terminate(void *context) {
    Worker *w = (Worker *)context;
    if (w->owner->mustStop()) return 1;
    double limit = w->owner->settings_.cubeSeconds;
    if (limit > 0 && (++w->polls & 255) == 0 &&
        threadSeconds() - w->cubeStart >= limit)
      w->overTime = true;
    return w->overTime;
  }
};

Conquer::Conquer(const IncrementalProblem &problem, CubeQueue &queue,
                 const Settings &settings)
    : problem_(problem), queue_(queue), settings_(settings) {
  if (settings_.threads < 1) settings_.threads = 1;
}

bool Conquer::mustStop() const {
  return done_.load(std::memory_order_relaxed) ||
         (settings_.stop && *settings_.stop) || queue_.stopped();
}

bool Conquer::stoppedFromOutside() const {
  return (settings_.stop && *settings_.stop) || queue_.stopped();
}

void Conquer::fail(const std::string &why) {
  std::lock_guard<std::mutex> hold(lock_);
  if (error_.empty()) error_ = why;
  done_ = true;
}

void Conquer::addStats(const LookaheadSolver::Stats &s) {
  std::lock_guard<std::mutex> hold(lock_);
  stats_.nodes += s.nodes;
  stats_.leaves += s.leaves;
  stats_.lookaheads += s.lookaheads;
  stats_.failed += s.failed;
  stats_.necessary += s.necessary;
  stats_.localBinaries += s.localBinaries;
  stats_.doubleLookaheads += s.doubleLookaheads;
  stats_.doubleFailed += s.doubleFailed;
  if (s.maxDepth > stats_.maxDepth) stats_.maxDepth = s.maxDepth;
}

// Every clause and every literal of the cube true.
bool Conquer::modelHolds(const std::vector<int> &model, int64_t cube) const {
  auto holds = [&](int lit) {
    int v = lit < 0 ? -lit : lit;
    return v >= 1 && v <= (int)model.size() && model[(size_t)v - 1] == lit;
  };
  bool sat = false;
  for (int lit : problem_.clauses) {
    if (lit == 0) {
      if (!sat) return false;
      sat = false;
    } else if (holds(lit)) {
      sat = true;
    }
  }
  for (int lit : problem_.cubes[(size_t)cube])
    if (!holds(lit)) return false;
  return true;
}

void Conquer::work(int id) {
  (void)id;
  try {
    LookaheadSolver solver(problem_.nvars);
    solver.switches() = settings_.switches;
    if (settings_.memoryLimit)
      solver.setMemoryLimit(settings_.memoryLimit /
                            (uint64_t)settings_.threads);
    Worker w{this};
    solver.setTerminate(&w, Worker::terminate);
    size_t added = 0;
    for (int lit : problem_.clauses) {
      solver.add(lit);
      if ((++added & 0xFFFF) == 0 && mustStop()) break;
    }
    while (!mustStop() && !solver.error()[0]) {
      int64_t cube = queue_.claim();
      if (cube < 0) break;
      if (!settings_.order.empty()) cube = settings_.order[(size_t)cube];
      claimed_++;
      for (int lit : problem_.cubes[(size_t)cube]) solver.assume(lit);
      w.cubeStart = threadSeconds();
      w.overTime = false;
      int r = solver.solve();
      if (solver.error()[0]) {
        queue_.record(cube, CUBE_UNDECIDED);
        undecided_++;
        break;
      }
      if (r == LookaheadSolver::UNSATISFIABLE) {
        queue_.record(cube, CUBE_REFUTED);
        refuted_++;
        continue;
      }
      if (r == LookaheadSolver::SATISFIABLE) {
        std::vector<int> model((size_t)problem_.nvars);
        for (int v = 1; v <= problem_.nvars; v++)
          model[(size_t)v - 1] = solver.val(v);
        if (!modelHolds(model, cube)) {
          queue_.record(cube, CUBE_UNDECIDED);
          fail("the engine's model of cube " + std::to_string(cube + 1) +
               " breaks a clause or the cube");
          break;
        }
        {
          std::lock_guard<std::mutex> hold(lock_);
          if (satCube_ < 0) {
            satCube_ = cube;
            model_.swap(model);
          }
        }
        done_ = true;
        queue_.stopAll(cube);
        queue_.record(cube, CUBE_SATISFIABLE);
        break;
      }
      queue_.record(cube, CUBE_UNDECIDED);
      undecided_++;
      if (!w.overTime) break; // stopped: the cube is left undecided
    }
    if (solver.error()[0]) fail(solver.error());
    addStats(solver.stats());
  } catch (const std::bad_alloc &) {
    fail("out of memory");
  }
}

int Conquer::run() {
  if (settings_.threads == 1) {
    work(0);
  } else {
    std::vector<std::thread> threads;
    try {
      for (int k = 0; k < settings_.threads; k++)
        threads.emplace_back(&Conquer::work, this, k);
    } catch (const std::system_error &e) {
      fail(std::string("cannot start a worker thread: ") + e.what());
    }
    for (std::thread &t : threads) t.join();
  }
  std::string why = queue_.error();
  if (!why.empty()) fail(why);
  return satCube_ >= 0 ? LookaheadSolver::SATISFIABLE
                       : LookaheadSolver::UNKNOWN;
}

// ------------------------------------------------------- the command line

static int jobsGiven = 0;                // --jobs=N; 0: not given
static const char *queueGiven = nullptr; // --cube-queue=DIR

// At most this many worker threads: far more than cores is a mistake.
static const long kMaxJobs = 4096;

bool conquerJobsOption(const char *value) {
  char *end;
  long n = strtol(value, &end, 10);
  if (end == value || *end || n < 1 || n > kMaxJobs) {
    fprintf(stderr,
            "tarvik: --jobs needs a whole number from 1 to %ld, not '%s'\n",
            kMaxJobs, value);
    return false;
  }
  jobsGiven = (int)n;
  return true;
}

bool cubeQueueOption(const char *value) {
  if (!*value) {
    fprintf(stderr, "tarvik: --cube-queue needs a folder name\n");
    return false;
  }
  queueGiven = value;
  return true;
}

bool conquerOptionsGiven() { return jobsGiven > 0 || queueGiven; }

// The report's base name: the last '/' wins.
static const char *reportName() {
  const char *cut = strrchr(filename, '/');
  return cut ? cut + 1 : filename;
}

void conquerIncremental(const IncrementalProblem &problem, double cubeSeconds) {
  disarmTimeLimit(); // the limit is each cube's, on its thread's clock
  int64_t total = (int64_t)problem.cubes.size();
  Conquer::Settings settings;
  settings.threads = jobsGiven > 0 ? jobsGiven : 1;
  settings.cubeSeconds = cubeSeconds;
  settings.switches = lookaheadSwitches();
  settings.memoryLimit = memoryLimit();
  settings.stop = &STOP_REQUESTED;
  settings.order = cubeOrder(problem);
  // A cube's subtree is small beside the whole tree, and the order of the
  // cubes already walks the top of the tree by turns: depth first within
  // each cube unless --jump-depth says otherwise.
  if (settings.switches.jumpDepth < 0) settings.switches.jumpDepth = 0;
  printEngineLine(settings.switches);
  printf("c Conquering %" PRId64 " cube%s with %d thread%s", total,
         total == 1 ? "" : "s", settings.threads,
         settings.threads == 1 ? "" : "s");
  if (queueGiven) {
    printf(", queue ");
    putName(stdout, queueGiven);
  }
  printf(".\n");
  std::unique_ptr<CubeQueue> queue =
      queueGiven
          ? CubeQueue::inFolder(queueGiven, total, problemFingerprint(problem))
          : CubeQueue::inProcess(total);
  initProblemStats();
  recordInitTime();
  flushOutput();
  double wallStart = wallSeconds();
  Conquer conquer(problem, *queue, settings);
  int result = conquer.run();
  double wall = wallSeconds() - wallStart;
  if (!conquer.error().empty()) {
    if (conquer.error() == "out of memory")
      panic("Memory Allocation Failure #51\n");
    panic("Conquering the cubes failed: %s.\n", conquer.error().c_str());
  }
  const LookaheadSolver::Stats &st = conquer.stats();
  this_num_DPL = st.nodes;
  this_num_DPL_leaves = st.leaves;
  bool sat = result == LookaheadSolver::SATISFIABLE;
  bool unsat = !sat && !conquer.stoppedFromOutside() && queue->allRefuted();
  if (sat)
    printf("c Cube %" PRId64 " of %" PRId64 ":\n",
           conquer.satisfiableCube() + 1, total);
  printLookaheadCounters(st);
  if (queueGiven)
    printf("c Cubes: %" PRId64 " in the queue, %" PRId64
           " claimed here, %" PRId64 " refuted, %" PRId64
           " not decided in the time limit.\n",
           total, conquer.claimed(), conquer.refuted(), conquer.undecided());
  else if (!sat)
    printf("c Cubes: %" PRId64 ", %" PRId64 " refuted, %" PRId64
           " not decided in the time limit.\n",
           total, conquer.refuted(), conquer.undecided());
  if (!sat && STOP_REQUESTED) printStopCause();
  if (!sat && queue->stopped())
    printf("c Stopped: another process found a satisfiable cube.\n");
  if (queueGiven && !sat)
    printf("c Queue: %s.\n",
           unsat ? "every cube refuted" : "not every cube refuted yet");
  end_cpu_time = GetInternalRunTime();
  printf("c ");
  putName(stdout, reportName());
  printf(": %.3fs cpu sec, %.3fs wall, %d thread%s, DPL called %ld "
         "times, leaves %ld\n",
         end_cpu_time - start_cpu_time, wall, settings.threads,
         settings.threads == 1 ? "" : "s", this_num_DPL, this_num_DPL_leaves);
  writeTimetable(reportName(),
                 sat     ? 1
                 : unsat ? 0
                         : -1,
                 end_cpu_time - start_cpu_time, init_cpu_time - start_cpu_time);
  if (sat) {
    printf("s SATISFIABLE\n");
    if (print_solutions)
      printModelLiterals(conquer.model().data(), conquer.model().size());
    flushOutput();
    exit(10);
  }
  printf(unsat ? "s UNSATISFIABLE\n" : "s UNKNOWN\n");
  flushOutput();
  exit(unsat ? 20 : 0);
}
