// The top of the search tree in the order of its discrepancies. Where a
// model is, the direction heuristic more often than not points to it, but a
// wrong turn near the root costs a chronological search the whole subtree
// behind it. So the first few levels of the tree (the top tree) are walked
// path by path, the path with no turn against the heuristic first, then
// those with one, two, ... such turns; below a path's last level the search
// is the usual depth-first one. Every path is walked once, so the search
// stays complete, and a node refuted on one path is not walked again. On
// random 3-SAT with 400 variables this takes the median time of the
// satisfiable problems to a third and costs the unsatisfiable ones nothing
// measurable.
//
// A top node's branch literal is fixed when it is first seen, so that its
// two children are the two values of one literal on every path that passes
// it (its lookahead runs again each time: what it fixes is undone when the
// walk leaves the node). The levels of the path are pinned frames, which
// the depth-first search below never flips. A refuted node's clause (the
// complements of the path's literals down to it) is kept until its sibling
// is refuted too; then their parent's clause, one literal shorter, follows
// from the two by unit propagation, is written, and the two are deleted.
#include "lookahead/engine.h"

enum { TOP_UNSEEN, TOP_SEEN, TOP_REFUTED };

// Levels of the top tree: the switch's, else by the free variables: none
// on a small problem, where a wrong turn costs little, 5 at 250, 10 at
// 350, at most 12.
int LookaheadSolver::Impl::jumpDepth() const {
  if (cubeFn) return 0; // cubes follow the depth-first order
  if (sw.jumpDepth >= 0) return sw.jumpDepth < 16 ? sw.jumpDepth : 16;
  int64_t free = (int64_t)nvars - (int64_t)trail.size();
  int64_t depth = (free - 130) / 21;
  return depth < 0 ? 0 : depth > 12 ? 12 : (int)depth;
}

// The node the frames stand at, on the top tree's node id: processed, its
// branch literal the one of its first walk. Returns NODE_BRANCH with the
// literal in topLit[id], or what processNode returns otherwise.
int LookaheadSolver::Impl::topNode(uint32_t id) {
  Lit lit;
  int r = processNode(&lit);
  if (r != NODE_BRANCH || topState[id] == TOP_SEEN) return r;
  topState[id] = TOP_SEEN;
  topLit[id] = lit;
  return NODE_BRANCH;
}

// Pops the frames above the first keep levels of the path.
void LookaheadSolver::Impl::popJumps(size_t keep) {
  while (frames.size() > keep) {
    popTo(frames.back(), false);
    frames.pop_back();
  }
}

// Node id is refuted, lemma its clause (when a proof is written); so is its
// parent once both its children are, and so on up.
void LookaheadSolver::Impl::topRefuted(uint32_t id, std::vector<int> lemma) {
  topState[id] = TOP_REFUTED;
  topLemma[id].swap(lemma);
  while (id > 1 && topState[id ^ 1] == TOP_REFUTED) {
    uint32_t parent = id >> 1;
    std::vector<int> &mine = topLemma[id];
    if (proofOn()) {
      // the parent's clause: the child's without its own last literal
      std::vector<int> up(mine.begin(), mine.end() - (mine.empty() ? 0 : 1));
      proofFn(proofCtx, 'a', up.data(), (int)up.size());
      for (uint32_t child : {id, id ^ 1})
        proofFn(proofCtx, 'd', topLemma[child].data(),
                (int)topLemma[child].size());
      topLemma[parent].swap(up);
    }
    topLemma[id].clear();
    topLemma[id ^ 1].clear();
    topState[parent] = TOP_REFUTED;
    id = parent;
  }
}

// The search with a top tree of the given depth, from the current root.
int LookaheadSolver::Impl::jumpSearch(int depth) {
  const size_t base = frames.size(); // the assumptions
  const uint32_t paths = 1u << depth;
  topState.assign(2 * paths, TOP_UNSEEN);
  topLit.assign(2 * paths, NOLIT);
  topLemma.assign(2 * paths, {});
  topDone.assign(1, 0);
  uint32_t current = 0; // the bits of the path the frames stand on
  size_t onPath = 0;    // its levels set
  // A top node refuted where it stands: its clause is the negated decisions
  // above it (an empty lemma when no proof is written).
  auto conditionsLemma = [&]() {
    std::vector<int> lemma;
    if (proofOn()) {
      lemmaBegin();
      lemmaConditions();
      lemmaEnd(false);
      lemma = scratch;
    }
    return lemma;
  };
  for (int turns = 0; turns <= depth; turns++) {
    // Among the paths with as many turns, those turning higher up first:
    // the heuristic is the less sure the more of the problem is open.
    for (uint32_t p = 0; p < paths; p++) {
      uint32_t path = paths - 1 - p;
      if (__builtin_popcount(path) != turns) continue;
      // The node at level i of the path is 1 << i | its first i bits.
      auto node = [&](int i) { return (1u << i) | (path >> (depth - i)); };
      auto bit = [&](uint32_t p, int i) { return (p >> (depth - 1 - i)) & 1; };
      bool refuted = false;
      for (int i = 0; i <= depth && !refuted; i++)
        refuted = topState[node(i)] == TOP_REFUTED;
      if (refuted) continue;
      // Back to the levels this path shares with the one walked last.
      size_t common = 0;
      while (common < onPath &&
             bit(current, (int)common) == bit(path, (int)common))
        common++;
      popJumps(base + common);
      topDone.resize(common + 1);
      current = path;
      onPath = common;
      for (int i = (int)common;; i++) {
        uint32_t id = node(i);
        if (i == depth) { // below the top tree: depth first
          int r = search();
          if (r != UNSATISFIABLE) return r;
          topRefuted(id, proofOn() ? lemmaDetachLast() : std::vector<int>());
          break;
        }
        if (!topDone[i]) {
          int r = topNode(id);
          if (r == SATISFIABLE || r == UNKNOWN) return r;
          if (r != NODE_BRANCH) { // refuted
            st.leaves++;
            topRefuted(id, conditionsLemma());
            break;
          }
          topDone[i] = 1;
        }
        Lit lit = topLit[id] ^ bit(path, i);
        bool ok = decide(lit, FRAME_JUMP);
        onPath = i + 1;
        topDone.resize(i + 2);
        topDone[i + 1] = 0;
        if (!ok) {
          st.leaves++;
          topRefuted(node(i + 1), conditionsLemma());
          break;
        }
      }
      if (topState[1] == TOP_REFUTED) {
        popJumps(base);
        return UNSATISFIABLE;
      }
    }
  }
  popJumps(base);
  return UNSATISFIABLE; // every path refuted: the root is
}
