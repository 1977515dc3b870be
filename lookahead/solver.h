// The lookahead engine: a DPLL search that decides each node by looking
// ahead on both values of a preselected set of variables over implication
// arrays (binary clauses as per-literal lists, ternary clauses as
// per-literal pair lists, longer clauses by occurrence lists with counters).
// A lookahead assigns by time stamps, so it never undoes anything; failed
// literals, necessary assignments and hyper-binary resolvents it finds are
// kept for the node and the subtree below it.
//
// All of its state lives in one LookaheadSolver object: two objects share
// nothing mutable, so they may run one after the other or side by side in
// two threads. It never prints and never ends the process; it talks to its
// caller through its return values and the callbacks it is given.
//
// Literals are DIMACS integers (v or -v for variable v >= 1), as in the
// usual incremental interface: clauses are added literal by literal, each
// ended by 0, at any time between solves; assumptions hold for the next
// solve only.
#pragma once

#include <cstddef>
#include <cstdint>

class LookaheadSolver {
public:
  // What solve returns.
  enum Result { UNKNOWN = 0, SATISFIABLE = 10, UNSATISFIABLE = 20 };

  // The search's switches; each is on by default.
  struct Switches {
    bool doubleLookahead = true; // adaptive double lookahead
    bool localLearning = true;   // hyper-binary resolvents of the lookahead
    bool necessary = true;       // literals implied by both values of a var
    // Levels at the top of the tree walked in the order of their turns
    // against the direction heuristic (at most 16): -1 by the problem's
    // size, 0 none (plain depth-first order).
    int jumpDepth = -1;
  };

  // Counters of the solves so far (a solve adds to them).
  struct Stats {
    int64_t nodes = 0;         // values tried: each decision and each flip
    int64_t leaves = 0;        // nodes refuted
    int64_t lookaheads = 0;    // single lookaheads on one literal
    int64_t failed = 0;        // failed literals fixed
    int64_t necessary = 0;     // necessary assignments fixed
    int64_t localBinaries = 0; // hyper-binary resolvents added
    int64_t doubleLookaheads = 0;
    int64_t doubleFailed = 0; // double lookaheads that failed their literal
    int64_t maxDepth = 0;     // deepest stack of decisions
  };

  // Receives each step of a DRAT proof: lemma (kind 'a') or deletion
  // (kind 'd') of the clause lits[0 .. n-1], in the caller's literals. A
  // refutation without assumptions ends with the empty clause.
  typedef void (*ProofStep)(void *context, char kind, const int *lits, int n);
  // Receives each cube of a cubing solve (its literals, the path to an open
  // node); the last cube of a satisfiable answer is its model's path.
  typedef void (*CubeOut)(void *context, const int *lits, int n);
  // Polled often during a solve; nonzero ends it with UNKNOWN.
  typedef int (*Terminate)(void *context);

  LookaheadSolver();
  explicit LookaheadSolver(int vars); // room for variables 1 .. vars
  ~LookaheadSolver();
  LookaheadSolver(const LookaheadSolver &) = delete;
  LookaheadSolver &operator=(const LookaheadSolver &) = delete;

  // A literal of the clause being added, or 0 to end it. A variable beyond
  // the ones seen so far makes room for it.
  void add(int lit);
  void addClause(const int *lits, int n);
  // Holds for the next solve only.
  void assume(int lit);
  // SATISFIABLE, UNSATISFIABLE (under the assumptions), or UNKNOWN when
  // the terminate callback asked, the cube cutoff left open nodes, or an
  // error occurred (error() tells).
  int solve();
  // After SATISFIABLE: lit when it is true in the model, -lit when false.
  int val(int lit) const;
  // After UNSATISFIABLE under assumptions: the assumption lit is one of
  // those the refutation rests on (a set that alone is refuted).
  bool failed(int lit) const;

  void setTerminate(void *context, Terminate fn);
  void setProof(void *context, ProofStep fn); // null fn: no proof
  // Cubing: solve stops descending at a cutoff and hands the open node's
  // path to fn instead. depth >= 0 cuts at that many decisions; otherwise
  // a budget of `count` leaves is split down the tree (half to the first
  // branch, the rest to the second), so at most `count` cubes come out.
  void setCubes(void *context, CubeOut fn, int depth, int64_t count);
  // Blocks sized from the problem are refused beyond this many bytes (0: no
  // bound of its own); a refused or failed allocation ends the call with an
  // error.
  void setMemoryLimit(uint64_t bytes);

  // The depths (1: the first decision) of the levels in their second
  // branch, shallowest first, up to cap of them: the part of the search
  // space done when the last solve ended. Returns how many there are.
  int flippedDepths(int *depths, int cap) const;

  Switches &switches();
  const Stats &stats() const;
  int vars() const; // the highest variable seen
  // Why the last call failed ("" when it did not): a block that could not
  // be had, or a problem beyond the engine's 32-bit indices.
  const char *error() const;

  struct Impl;

private:
  Impl *impl_;
};
