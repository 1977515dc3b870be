// Conquering the cubes of an incremental problem with the lookahead engine
// in one process: each of a few worker threads holds one LookaheadSolver
// over the clauses, read once, and solves cube after cube under the cube's
// literals as assumptions, so that no cube pays for a process or a set-up
// of its own and none repeats the search above it. The workers take their
// cubes from a queue, one at a time, so that no worker waits for a slow
// cube of another; the first satisfiable cube stops them all.
//
// The queue is this process's own (CubeQueue::inProcess) or a folder that
// several processes share (CubeQueue::inFolder: on this machine, or on a
// file system every node of a cluster sees), so that the cubes of one
// problem can be spread over processes and machines with the same
// balance.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lookahead/solver.h"

// A "p inccnf" problem as read: DIMACS literals in the file's numbers.
struct IncrementalProblem {
  std::vector<int> clauses; // each clause ended by 0
  std::vector<std::vector<int>> cubes;
  int64_t nclauses = 0;
  int nvars = 0; // the highest variable of a clause or a cube
};

// What a cube came to.
enum CubeAnswer : char {
  CUBE_REFUTED = 'u',
  CUBE_SATISFIABLE = 's',
  CUBE_UNDECIDED = '?', // the time limit, a stop or an error came first
};

// The cubes still to be solved, and where their answers go. claim and
// record may be called from several threads at once.
class CubeQueue {
public:
  virtual ~CubeQueue() = default;
  // The next claim (0-based: the k-th cube handed out), or -1 when none is
  // left or the queue stopped.
  virtual int64_t claim() = 0;
  // The answer of a cube (0-based, its place in the problem).
  virtual void record(int64_t cube, CubeAnswer answer) = 0;
  // A model was found, here or by another process: nothing more to do.
  // Cheap enough to be asked between two lookaheads.
  virtual bool stopped() = 0;
  // Tells every other claimant to stop: cube is satisfiable.
  virtual void stopAll(int64_t cube) = 0;
  // Every cube of the problem refuted, by whoever claimed it.
  virtual bool allRefuted() = 0;
  // What went wrong with the queue itself ("" when nothing did); a queue
  // with an error hands out no cube.
  virtual std::string error() const = 0;

  // The cubes 0 .. total-1, for this process's workers alone.
  static std::unique_ptr<CubeQueue> inProcess(int64_t total);
  // The queue in folder dir (made when absent), shared with every process
  // that names it for the same problem (told by its fingerprint); see
  // conquer.cpp for the files it holds.
  static std::unique_ptr<CubeQueue>
  inFolder(const std::string &dir, int64_t total, uint64_t fingerprint);
};

// The problem's clauses and cubes folded into one number, so that a queue
// folder is never shared by two different problems.
uint64_t problemFingerprint(const IncrementalProblem &p);

// The order in which the cubes are taken: the cubes of a cuber are its
// search tree's open paths in depth-first order, so the first cube seen
// with a prefix tells each level's first branch, the one the cuber's
// direction heuristic chose. The cubes that turn against it the fewest
// times come first, those turning higher up first among them, the file's
// order among equals: where a model is, the heuristic more often than not
// points to it. Any list of cubes gets an order (a permutation of 0 ..
// cubes-1).
std::vector<int64_t> cubeOrder(const IncrementalProblem &p);

// The workers, their shared state and the answer they came to. The
// problem and the queue outlive the object.
class Conquer {
public:
  struct Settings {
    int threads = 1;
    double cubeSeconds = 0; // processor seconds of one cube; 0: no limit
    LookaheadSolver::Switches switches;
    uint64_t memoryLimit = 0; // bytes for all the solvers together; 0: none
    // Raised from outside (a stop signal): every worker stops.
    const volatile sig_atomic_t *stop = nullptr;
    // The queue's k-th claim is cube order[k]; empty: the file's order.
    std::vector<int64_t> order;
  };

  Conquer(const IncrementalProblem &problem, CubeQueue &queue,
          const Settings &settings);
  Conquer(const Conquer &) = delete;
  Conquer &operator=(const Conquer &) = delete;

  // Solves cubes until the queue is used up, a model is found or a stop
  // comes. SATISFIABLE (model() holds the model, checked against every
  // clause and its cube), or UNKNOWN: then refuted(), undecided() and
  // error() tell the rest.
  int run();

  const std::vector<int> &model() const { return model_; } // v or -v, 1..n
  int64_t satisfiableCube() const { return satCube_; }     // 0-based; -1
  int64_t claimed() const { return claimed_; }
  int64_t refuted() const { return refuted_; }
  int64_t undecided() const { return undecided_; }
  bool stoppedFromOutside() const; // the stop flag, or another process
  const std::string &error() const { return error_; }
  // The counters of every worker's solver, added up.
  const LookaheadSolver::Stats &stats() const { return stats_; }

private:
  struct Worker;
  void work(int id);
  bool mustStop() const;
  bool modelHolds(const std::vector<int> &model, int64_t cube) const;
  void fail(const std::string &why);
  void addStats(const LookaheadSolver::Stats &s);

  const IncrementalProblem &problem_;
  CubeQueue &queue_;
  Settings settings_;
  std::atomic<bool> done_{false}; // a model was found or a worker failed
  std::atomic<int64_t> claimed_{0}, refuted_{0}, undecided_{0};
  std::mutex lock_; // guards what follows
  std::vector<int> model_;
  int64_t satCube_ = -1;
  std::string error_;
  LookaheadSolver::Stats stats_;
};

// --jobs=N and --cube-queue=DIR; false (with a message) on a bad value.
bool conquerJobsOption(const char *value);
bool cubeQueueOption(const char *value);
bool conquerOptionsGiven(); // either of them was

// Solves an incremental problem's cubes in this process with the lookahead
// engine and ends the run: the report, the answer and its exit status.
[[noreturn]] void conquerIncremental(const IncrementalProblem &problem,
                                     double cubeSeconds);
