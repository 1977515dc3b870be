// The search: depth-first over an explicit stack of frames (no recursion,
// however deep it goes), chronological backtracking. Each node propagates,
// runs its lookahead phase, and branches on the chosen literal; a refuted
// node writes the clause of the open decisions' complements and flips the
// deepest first branch. The assumptions of a solve are frames that are
// never flipped. When no clause of three or more literals is open the rest
// is 2-SAT, which the lookahead decides without branching.
#include <algorithm>
#include <new>

#include "lookahead/engine.h"

// Cubing by budget: the root node may make cubeCount leaves (cubes and
// refuted leaves); a node's first branch gets half of its budget, its
// second what the first one left. A node with a budget of 1 is cut.
int64_t LookaheadSolver::Impl::nodeBudget() const {
  if (frames.empty() || frames.back().pinned) return cubeCount;
  const Frame &f = frames.back();
  return f.flipped ? f.budget - (cubesOut + cubeLeaves - f.leavesAtStart)
                   : f.budget / 2;
}

// What undo needs to come back to the state now, with l to be set.
Frame LookaheadSolver::Impl::markHere(Lit l, int kind) const {
  Frame f;
  f.lit = l;
  f.trail = (uint32_t)trail.size();
  f.undo = (uint32_t)undo.size();
  f.activeTern = activeTern;
  f.activeLong = activeLong;
  f.lemmas = (uint32_t)lemmaStart.size();
  f.flipped = 0;
  f.assumption = kind == FRAME_ASSUMPTION;
  f.pinned = kind != FRAME_BRANCH;
  f.budget = cubeFn && cubeDepth < 0 ? nodeBudget() : 0;
  f.leavesAtStart = cubesOut + cubeLeaves;
  return f;
}

// Pushes a frame and sets l; false when its propagation meets a conflict.
// A pinned frame's literal may be set already (a jump level's literal the
// node's lookahead fixed this time): true leaves nothing to do, false is a
// conflict.
bool LookaheadSolver::Impl::decide(Lit l, int kind) {
  frames.push_back(markHere(l, kind));
  if (kind != FRAME_ASSUMPTION) {
    st.nodes++;
    int64_t depth = (int64_t)frames.size();
    if (depth > st.maxDepth) st.maxDepth = depth;
  }
  if (isTrue(l)) return true;
  if (isFalse(l)) return false;
  assign(l);
  return propagate();
}

// Back to the state before frame f, its lemmas deleted (but for the newest
// when keepLast: the clause of the branch just refuted).
void LookaheadSolver::Impl::popTo(const Frame &f, bool keepLast) {
  undoTo(f.trail, f.undo);
  activeTern = f.activeTern;
  activeLong = f.activeLong;
  if (proofOn()) lemmasDropFrom(f.lemmas, keepLast);
}

// The node is done: refuted (its clause is written) or, when cubing, cut
// off and open. Flips the deepest frame still in its first branch, popping
// the ones in their second. Returns 0 when the search goes on, and
// UNSATISFIABLE when no frame is left to flip or only assumptions are.
int LookaheadSolver::Impl::backtrack(bool refuted) {
  for (;;) {
    if (refuted) {
      st.leaves++;
      cubeLeaves++;
      if (proofOn()) {
        lemmaBegin();
        lemmaConditions();
        lemmaEnd();
      }
    }
    while (!frames.empty() && frames.back().flipped) {
      popTo(frames.back());
      frames.pop_back();
    }
    if (frames.empty() || frames.back().pinned) return UNSATISFIABLE;
    Frame &f = frames.back();
    popTo(f);
    f.flipped = 1;
    f.lit ^= 1;
    st.nodes++;
    assign(f.lit);
    if (propagate()) return 0;
    refuted = true;
  }
}

// No clause of three or more literals is open: what is left is 2-SAT over
// the implication arrays. A literal whose lookahead does not fail is fixed
// with all it implies (the clauses left untouched are a part of the ones
// before, so a model of them remains one); a failed one is refuted and its
// complement taken; a variable failing both ways refutes the node.
int LookaheadSolver::Impl::finishTwoSat() {
  if (frames.empty() && !rootMarked) {
    // its fixes at the root are no facts: the next solve starts before them
    rootMark = markHere(NOLIT, FRAME_BRANCH);
    rootMarked = true;
  }
  for (uint32_t v = 0; v < (uint32_t)nvars; v++) {
    if (!isFree(v)) continue;
    if (pollStop()) return UNKNOWN;
    Lit l = 2 * v; // false first: the usual value of an unconstrained one
    uint32_t s = nextStamp();
    laqn = 0;
    st.lookaheads++;
    if (!look<false>(l, s, laq.data(), laqn)) {
      if (!fixFailed(l)) return UNSATISFIABLE;
      continue;
    }
    for (uint32_t k = 0; k < laqn; k++)
      if (!isTrue(laq[k])) assign(laq[k]);
    if (!propagate()) return UNSATISFIABLE; // a 2-SAT commit cannot fail
  }
  return SATISFIABLE;
}

// The literals of the open path: the cube of an open node.
void LookaheadSolver::Impl::writeCube() {
  scratch.clear();
  for (const Frame &f : frames) scratch.push_back(toDimacs(f.lit));
  cubeFn(cubeCtx, scratch.data(), (int)scratch.size());
  cubesOut++;
}

bool LookaheadSolver::Impl::cubeCutoff() const {
  if (!cubeFn) return false;
  if (cubeDepth < 0) return nodeBudget() <= 1;
  int depth = 0;
  for (const Frame &f : frames) depth += !f.pinned;
  return depth >= cubeDepth;
}

// Unsuccessful double lookaheads in a row after which the trigger stops
// decaying.
static const uint32_t kDoubleMisses = 64;

// The node the frames stand at: its lookahead phase run until it has a
// branch literal. Returns NODE_BRANCH with the literal in *lit, SATISFIABLE
// (the 2-SAT end game found a model), UNSATISFIABLE (refuted) or UNKNOWN
// (stopped).
int LookaheadSolver::Impl::processNode(Lit *lit) {
  for (;;) {
    if (pollStop()) return UNKNOWN;
    if (activeTern == 0 && activeLong == 0) return finishTwoSat();
    // The trigger decays node by node, unless the double lookaheads have
    // long found nothing (a problem easy for the lookahead).
    if (dlMisses < kDoubleMisses) dlTrigger *= 0.95;
    preselect();
    int r = lookaheadPhase();
    if (r > 0) return UNKNOWN;
    if (r < 0) return UNSATISFIABLE;
    *lit = chooseBranch();
    if (*lit != NOLIT) return NODE_BRANCH; // else the phase fixed them all
  }
}

// The search from the current node on, depth first, down from the pinned
// frames (the assumptions, the levels of a top tree path).
int LookaheadSolver::Impl::search() {
  for (;;) {
    Lit lit;
    int r = processNode(&lit);
    if (r == SATISFIABLE && cubeFn) writeCube();
    if (r == SATISFIABLE || r == UNKNOWN) return r;
    bool refuted = true;
    if (r == NODE_BRANCH) {
      if (cubeCutoff()) {
        writeCube();
        refuted = false;
      } else if (decide(lit)) {
        continue;
      }
    }
    if (backtrack(refuted) == UNSATISFIABLE)
      return cubesOut ? UNKNOWN : UNSATISFIABLE;
  }
}

int LookaheadSolver::Impl::solve() {
  failedAssumptions.clear();
  stopped = false;
  cubesOut = cubeLeaves = 0;
  std::vector<int> assumed;
  assumed.swap(assumptions);
  if (!adding.empty()) {
    err = "solve called inside a clause";
    return UNKNOWN;
  }
  if (emptyClause || refutedForGood) {
    if (proofOn() && !refutedForGood) {
      lemmaBegin();
      lemmaEnd(false);
    }
    refutedForGood = true;
    return UNSATISFIABLE;
  }
  if (dirty) {
    // the root's facts hold for the clauses added since as well
    rootFacts.assign(trail.begin(), trail.begin() + rootImplied());
    int built = build();
    if (built == BUILD_STOPPED) return UNKNOWN;
    if (built == BUILD_CONFLICT) {
      if (proofOn()) {
        lemmaBegin();
        lemmaEnd(false);
      }
      refutedForGood = true;
      return UNSATISFIABLE;
    }
  } else {
    resetToRoot();
  }
  for (int d : assumed) {
    Lit a = toLit(d);
    if (isTrue(a)) continue;
    bool atRoot = frames.empty();
    if (isFalse(a)) {
      if (!atRoot)
        for (const Frame &f : frames)
          failedAssumptions.push_back(toDimacs(f.lit));
      failedAssumptions.push_back(d);
      return UNSATISFIABLE;
    }
    if (!decide(a, FRAME_ASSUMPTION)) {
      for (const Frame &f : frames)
        failedAssumptions.push_back(toDimacs(f.lit));
      return UNSATISFIABLE;
    }
  }
  int jump = jumpDepth();
  int r = jump > 0 ? jumpSearch(jump) : search();
  if (r == UNSATISFIABLE) {
    if (frames.empty())
      refutedForGood = true; // no assumption was needed
    else
      for (const Frame &f : frames)
        if (f.assumption) failedAssumptions.push_back(toDimacs(f.lit));
  }
  return r;
}
