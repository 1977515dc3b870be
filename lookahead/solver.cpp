// LookaheadSolver's public face: each call hands over to the Impl, and an
// allocation that fails inside (or a block refused by the memory limit)
// ends the call with an error instead of leaving the process.
#include <new>

#include "lookahead/engine.h"

LookaheadSolver::LookaheadSolver() : impl_(new Impl) {}

LookaheadSolver::LookaheadSolver(int vars) : impl_(new Impl) {
  if (vars > 0 && vars <= MAXVARS) impl_->growVars(vars);
}

LookaheadSolver::~LookaheadSolver() { delete impl_; }

// Runs fn; a failed allocation becomes the object's error (a message set
// inside stays, else the generic one).
template <class F> static bool guarded(LookaheadSolver::Impl *s, F fn) {
  try {
    fn();
    return true;
  } catch (const std::bad_alloc &) {
    if (!s->err[0]) s->err = "out of memory";
    return false;
  }
}

void LookaheadSolver::add(int lit) {
  guarded(impl_, [&] { impl_->addLiteral(lit); });
}

void LookaheadSolver::addClause(const int *lits, int n) {
  guarded(impl_, [&] {
    for (int k = 0; k < n; k++)
      if (lits[k] != 0) impl_->addLiteral(lits[k]);
    impl_->addLiteral(0);
  });
}

void LookaheadSolver::assume(int lit) {
  if (lit == 0) return;
  guarded(impl_, [&] {
    impl_->growVars(lit < 0 ? -lit : lit);
    impl_->assumptions.push_back(lit);
  });
}

int LookaheadSolver::solve() {
  if (impl_->err[0]) return UNKNOWN;
  int r = UNKNOWN;
  if (!guarded(impl_, [&] { r = impl_->solve(); })) return UNKNOWN;
  return r;
}

int LookaheadSolver::val(int lit) const {
  int v = lit < 0 ? -lit : lit;
  if (v == 0 || v > impl_->nvars || impl_->val.size() < (size_t)v) return 0;
  return impl_->isTrue(toLit(lit)) ? lit : -lit;
}

bool LookaheadSolver::failed(int lit) const {
  for (int d : impl_->failedAssumptions)
    if (d == lit) return true;
  return false;
}

void LookaheadSolver::setTerminate(void *context, Terminate fn) {
  impl_->termCtx = context;
  impl_->termFn = fn;
}

void LookaheadSolver::setProof(void *context, ProofStep fn) {
  impl_->proofCtx = context;
  impl_->proofFn = fn;
}

void LookaheadSolver::setCubes(void *context, CubeOut fn, int depth,
                               int64_t count) {
  impl_->cubeCtx = context;
  impl_->cubeFn = fn;
  impl_->cubeDepth = depth;
  impl_->cubeCount = count;
}

void LookaheadSolver::setMemoryLimit(uint64_t bytes) {
  impl_->memLimit = bytes;
}

int LookaheadSolver::flippedDepths(int *depths, int cap) const {
  int n = 0, depth = 0;
  for (const Frame &f : impl_->frames) {
    if (f.assumption) continue;
    depth++;
    if (!f.flipped) continue;
    if (n < cap) depths[n] = depth;
    n++;
  }
  return n;
}

LookaheadSolver::Switches &LookaheadSolver::switches() { return impl_->sw; }
const LookaheadSolver::Stats &LookaheadSolver::stats() const {
  return impl_->st;
}
int LookaheadSolver::vars() const { return impl_->nvars; }
const char *LookaheadSolver::error() const { return impl_->err; }
