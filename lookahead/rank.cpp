// Preselection and the branch choice. rank[l] estimates how much of the
// problem making l true would reduce: the binary clauses (-l v y) imply y,
// worth rank[y] each, and a clause (-l v a v b) becomes the binary clause
// (a v b), worth rank[a] * rank[b] (either literal false implies the
// other); a longer clause that loses -l counts by its new length. Rounds of
// that recurrence, each normalised to a mean of 1, give the ranks; a
// variable's score is the product of its two literals' ranks, and the best
// ones, more of them near the root, are looked ahead.
#include <algorithm>
#include <cstring>

#include "lookahead/engine.h"

// Weight of the binary implications against the ternary clauses that
// shrink.
static const double kBinaryWeight = 3.3;
// A problem with more free variables than this is large: see preselect.
static const size_t kLargeFree = 4096;
// Its nodes look ahead on at most kMaxCandidates variables, taken from a
// pool of the kLargePool best-ranked ones: below the threshold a large
// problem is decided mostly without backtracking, where a few candidates
// choose as well as many, and a large pool lasts over many nodes before
// the ranks over the whole problem are computed again.
static const size_t kMaxCandidates = 32;
static const size_t kLargePool = 1024;

void LookaheadSolver::Impl::computeRanks() {
  const uint32_t *v = val.data();
  // Free literals only: an assigned one has a rank of 0. The ranks of the
  // node before are the start (a literal assigned there starts again from
  // the mean), so one round a node (two near the root) refines them.
  for (uint32_t l = 0; l < nlits; l++)
    rank[l] = v[l >> 1] >= FIXED ? 0.0f : rank[l] > 0 ? rank[l] : 1.0f;
  int rounds = frames.size() < 4 ? 2 : 1;
  for (int round = 0; round < rounds; round++) {
    double total = 0;
    uint32_t count = 0;
    for (uint32_t l = 0; l < nlits; l++) {
      if (rank[l] == 0.0f) {
        rankNext[l] = 0.0f;
        continue;
      }
      float bin = 0, tern = 0, lng = 0;
      for (Lit y : bimp[l]) bin += rank[y]; // 0 for an assigned one
      Range r = tocc[l ^ 1];
      const Pair *p = tpair.data() + r.begin, *e = p + r.size;
      for (; p < e; p++) tern += rank[p->a] * rank[p->b];
      if (!lfree.empty()) {
        r = locc[l ^ 1];
        for (uint32_t k = 0; k < r.size; k++) {
          uint32_t c = loccCid[r.begin + k];
          lng += lenWeight[std::min(lfree[c] - 1, 63u)];
        }
      }
      double v = kBinaryWeight * bin + tern + lng + 1e-3;
      rankNext[l] = (float)v;
      total += v;
      count++;
    }
    double mean = count ? total / count : 1.0;
    float scale = (float)(1.0 / mean);
    for (uint32_t l = 0; l < nlits; l++) rank[l] = rankNext[l] * scale;
  }
}

// The pool: the free variables with an open clause, best scores first, at
// most size of them; ranks are computed for it.
void LookaheadSolver::Impl::rankPool(size_t size) {
  computeRanks();
  pool.clear();
  for (uint32_t v = 0; v < (uint32_t)nvars; v++) {
    if (!isFree(v)) continue;
    Lit p = 2 * v + 1, n = 2 * v;
    bool occurs = !bimp[p].empty() || !bimp[n].empty() || tocc[p].size ||
                  tocc[n].size || locc[p].size || locc[n].size;
    if (occurs) pool.push_back(v);
  }
  poolFree = pool.size();
  if (size > pool.size()) size = pool.size();
  // Sort keys: the score's bits (a float >= 0 orders as its bits do) above
  // the complement of the variable, so that ties go to the lower variable.
  candKey.resize(pool.size());
  for (size_t k = 0; k < pool.size(); k++) {
    uint32_t v = pool[k];
    float score = rank[2 * v] * rank[2 * v + 1];
    uint32_t bits;
    memcpy(&bits, &score, sizeof bits);
    candKey[k] = (uint64_t)bits << 32 | (uint32_t)~v;
  }
  auto better = [](uint64_t a, uint64_t b) { return a > b; };
  if (size < candKey.size()) {
    std::nth_element(candKey.begin(), candKey.begin() + size, candKey.end(),
                     better);
    candKey.resize(size);
  }
  std::sort(candKey.begin(), candKey.end(), better);
  pool.resize(candKey.size());
  for (size_t k = 0; k < candKey.size(); k++) pool[k] = ~(uint32_t)candKey[k];
  poolTrail = (uint32_t)trail.size();
}

// The candidates, as many as the depth allows: the best-ranked free
// variables. On a large problem (many free variables) their number is
// bounded, and the ranks and the pool they come from are kept over the
// nodes until the assignments have changed by a part of the free
// variables: a node then costs in proportion to its lookaheads, not to the
// problem.
void LookaheadSolver::Impl::preselect() {
  size_t free = (size_t)nvars - trail.size(); // an upper bound
  size_t depth = frames.size();
  bool large = free > kLargeFree;
  size_t want = free / (depth + 1);
  size_t floorCount = 20 + free / 10;
  if (want < floorCount) want = floorCount;
  if (large && want > kMaxCandidates) want = kMaxCandidates;
  size_t moved = trail.size() > poolTrail ? trail.size() - poolTrail
                                          : poolTrail - trail.size();
  if (!large || pool.empty() || moved > free / 32) {
    rankPool(large ? kLargePool : want);
    if (want > poolFree) want = poolFree;
  }
  cand.clear();
  for (uint32_t v : pool) {
    if (cand.size() == want) break;
    if (isFree(v)) cand.push_back(v);
  }
  if (large && cand.size() < want && pool.size() < poolFree) {
    rankPool(kLargePool);
    cand.clear();
    for (uint32_t v : pool) {
      if (cand.size() == want) break;
      if (isFree(v)) cand.push_back(v);
    }
  }
}

// The candidate with the best product of its two lookaheads' diffs; its
// value with the smaller diff first (that branch leaves the less
// constrained problem, the likelier one to have a model).
Lit LookaheadSolver::Impl::chooseBranch() {
  double best = -1;
  Lit lit = 0;
  bool found = false;
  for (uint32_t v : cand) {
    if (!isFree(v)) continue;
    double l = diff[2 * v + 1], r = diff[2 * v];
    double h = 1024.0 * l * r + l + r;
    if (h > best) {
      best = h;
      lit = l <= r ? 2 * v + 1 : 2 * v;
      found = true;
    }
  }
  return found ? lit : NOLIT;
}
