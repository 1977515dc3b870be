// The lookahead: one literal assigned by a fresh stamp and propagated over
// the implication arrays and the open clauses, and the node's lookahead
// phase over the preselected variables. A literal whose lookahead fails is
// fixed to its complement, a literal both values of a variable imply is
// fixed, and a literal a clause implies during a lookahead on l gives the
// hyper-binary resolvent (-l v it). The phase goes round the candidates
// until a whole round fixes nothing, so the diffs of the branch choice are
// measured on the node as it ends.
#include <algorithm>

#include "lookahead/engine.h"

// A stamp above every stamp in use; span of them are reserved (a double
// lookahead runs its inner lookaheads below a base it takes here). When the
// stamps would reach the node's own, every lookahead mark is cleared first.
uint32_t LookaheadSolver::Impl::nextStamp(uint32_t span) {
  if (now >= MAXSTAMP - span - (1u << 20)) {
    for (uint32_t &w : val)
      if (w < FIXED) w = 0;
    std::fill(lmark.begin(), lmark.end(), 0); // no old count looks current
    now = 1;
  }
  now += span;
  return now;
}

// Lookahead on root with stamp s: the literals it implies get s in val and
// are queued in q from qn on. With Eval, the clauses it shrinks to binary
// clauses are weighed into diffSum (by the ranks of their two literals) and
// counted in newBins, and the literals clauses imply are collected in
// learnt. False on a conflict.
template <bool Eval>
bool LookaheadSolver::Impl::look(Lit root, uint32_t s, Lit *q, uint32_t &qn) {
  uint32_t *v = val.data();
  const uint32_t S = s << 1; // assigned under s: v[var] >= S
  uint32_t bp = qn, tp = qn;
  v[root >> 1] = S | (root & 1);
  q[qn++] = root;
  double sum = 0;
  uint32_t bins = 0;
  const bool haveLong = !lfree.empty();
  const bool learn = Eval && sw.localLearning;
  if (learn) learnt.clear();
  for (;;) {
    while (bp < qn) {
      Lit x = q[bp++];
      for (Lit y : bimp[x]) {
        uint32_t w = v[y >> 1];
        if (w >= S) {
          if ((w ^ y) & 1) return false; // y is false
          continue;
        }
        v[y >> 1] = S | (y & 1);
        q[qn++] = y;
      }
    }
    if (tp == qn) break;
    Lit f = q[tp++] ^ 1; // false now
    Range r = tocc[f];
    const Pair *p = tpair.data() + r.begin, *e = p + r.size;
    for (; p < e; p++) {
      Lit a = p->a, b = p->b;
      uint32_t wa = v[a >> 1], wb = v[b >> 1];
      if (wa < S && wb < S) { // a new binary clause (a v b)
        if (Eval) {
          sum += (double)rank[a] * rank[b];
          bins++;
        }
        continue;
      }
      bool fa = wa >= S && ((wa ^ a) & 1), fb = wb >= S && ((wb ^ b) & 1);
      if ((wa >= S && !fa) || (wb >= S && !fb)) continue; // satisfied
      if (fa & fb) return false;
      Lit y = fa ? b : a;
      v[y >> 1] = S | (y & 1);
      q[qn++] = y;
      if (learn) learnt.push_back(y);
    }
    if (!haveLong) continue;
    r = locc[f];
    for (uint32_t k = 0; k < r.size; k++) {
      uint32_t c = loccCid[r.begin + k]; // open: unsatisfied, 3+ left
      uint64_t m = lmark[c];
      m = (uint32_t)(m >> 32) == s ? m + 1 : ((uint64_t)s << 32) + 1;
      lmark[c] = m;
      uint32_t left = lfree[c] - (uint32_t)m;
      if (left > 2) {
        if (Eval) sum += lenWeight[left < 63 ? left : 63];
        continue;
      }
      // Few literals left: which ones, and is one of them true?
      Lit free1 = 0, free2 = 0;
      uint32_t nfree = 0;
      bool sat = false;
      for (uint32_t i = lbegin[c]; i < lbegin[c + 1]; i++) {
        Lit l = llits[i];
        uint32_t w = v[l >> 1];
        if (w >= S) {
          if (((w ^ l) & 1) == 0) {
            sat = true;
            break;
          }
          continue;
        }
        if (nfree++ == 0)
          free1 = l;
        else
          free2 = l;
      }
      if (sat) continue;
      if (nfree == 0) return false;
      if (nfree == 1) {
        v[free1 >> 1] = S | (free1 & 1);
        q[qn++] = free1;
        if (learn) learnt.push_back(free1);
      } else if (Eval && nfree == 2) {
        sum += (double)rank[free1] * rank[free2];
        bins++;
      }
    }
  }
  if (Eval) {
    diffSum = sum;
    newBins = bins;
  }
  return true;
}

template bool LookaheadSolver::Impl::look<true>(Lit, uint32_t, Lit *,
                                                uint32_t &);
template bool LookaheadSolver::Impl::look<false>(Lit, uint32_t, Lit *,
                                                 uint32_t &);

bool LookaheadSolver::Impl::pollStop() {
  if (stopped) return true;
  if (termFn && (++pollCount & 15) == 0 && termFn(termCtx)) stopped = true;
  return stopped;
}

// A real assignment at the node (l is implied there), then propagation.
bool LookaheadSolver::Impl::fixLiteral(Lit l) {
  if (isTrue(l)) return true;
  if (isFalse(l)) return false;
  assign(l);
  return propagate();
}

// l failed: its complement holds under the open levels' decisions.
bool LookaheadSolver::Impl::fixFailed(Lit l) {
  st.failed++;
  if (proofOn()) {
    lemmaBegin();
    lemmaLit(l ^ 1);
    lemmaConditions();
    lemmaEnd();
  }
  return fixLiteral(l ^ 1);
}

// The literals of the last lookahead that a clause implied become binary
// clauses (-root v y) of the node.
static void addLearnt(LookaheadSolver::Impl &s, Lit root) {
  for (Lit y : s.learnt) {
    if (s.isTrue(y)) continue;
    if (s.proofOn()) {
      s.lemmaBegin();
      s.lemmaLit(root ^ 1);
      s.lemmaLit(y);
      s.lemmaConditions();
      s.lemmaEnd();
    }
    s.addBinary(root ^ 1, y);
    s.st.localBinaries++;
  }
  s.learnt.clear();
}

// Double lookahead on l: every candidate variable looked ahead on both
// values under l (l's literals get a base stamp above the inner ones). An
// inner literal y that fails under l gives (-l v -y), and -y joins l's
// literals; l itself fails when that meets a conflict. True when l failed.
bool LookaheadSolver::Impl::doubleLook(Lit l) {
  st.doubleLookaheads++;
  uint32_t span = 2 * (uint32_t)cand.size() + 4;
  uint32_t base = nextStamp(span); // the inner stamps lie just below it
  uint32_t inner = base - span;
  dlqn = 0;
  bool failedL = !look<false>(l, base, dlq.data(), dlqn);
  for (size_t k = 0; k < cand.size() && !failedL; k++) {
    uint32_t v = cand[k];
    if (v == (l >> 1) || !isFree(v)) continue;
    if (pollStop()) break; // what it found so far holds
    for (Lit y = 2 * v + 1;; y = 2 * v) {
      if (val[v] < base << 1) { // not set under l
        uint32_t qn = 0;
        st.lookaheads++;
        if (!look<false>(y, ++inner, laq.data(), qn)) {
          if (proofOn()) {
            lemmaBegin();
            lemmaLit(l ^ 1);
            lemmaLit(y ^ 1);
            lemmaConditions();
            lemmaEnd();
          }
          if (sw.localLearning) {
            addBinary(l ^ 1, y ^ 1);
            st.localBinaries++;
          }
          if (!look<false>(y ^ 1, base, dlq.data(), dlqn)) {
            failedL = true;
            break;
          }
        }
      }
      if (y == 2 * v) break;
    }
  }
  if (failedL) st.doubleFailed++;
  return failedL;
}

// Both values of v looked ahead. Returns -1 on a conflict at the node, 1
// when something was fixed, 0 otherwise.
int LookaheadSolver::Impl::lookVar(uint32_t v) {
  Lit pos = 2 * v + 1, neg = 2 * v;
  st.lookaheads++;
  uint32_t s1 = nextStamp();
  prevqn = 0;
  if (!look<true>(pos, s1, prevq.data(), prevqn))
    return fixFailed(pos) ? 1 : -1;
  diff[pos] = (float)diffSum;
  nbin[pos] = newBins;
  if (sw.localLearning) addLearnt(*this, pos);
  st.lookaheads++;
  uint32_t s2 = nextStamp();
  laqn = 0;
  if (!look<true>(neg, s2, laq.data(), laqn)) return fixFailed(neg) ? 1 : -1;
  diff[neg] = (float)diffSum;
  nbin[neg] = newBins;
  if (sw.localLearning) addLearnt(*this, neg);
  int fixed = 0;
  if (sw.necessary) {
    // Implied by both values: val still holds s2 for the literals of the
    // second lookahead, and pos's literals are in prevq.
    necessaryLits.clear();
    for (uint32_t k = 1; k < prevqn; k++) {
      Lit y = prevq[k];
      if (val[y >> 1] == ((s2 << 1) | (y & 1))) necessaryLits.push_back(y);
    }
    for (Lit y : necessaryLits) {
      if (isTrue(y)) continue;
      st.necessary++;
      if (proofOn()) {
        // (-pos v y) and (pos v y) by the two lookaheads, then (y).
        Lit side[2] = {neg, pos};
        for (Lit a : side) {
          lemmaBegin();
          lemmaLit(a);
          lemmaLit(y);
          lemmaConditions();
          lemmaEnd(false);
        }
        lemmaBegin();
        lemmaLit(y);
        lemmaConditions();
        lemmaEnd();
        for (Lit a : side) {
          lemmaBegin();
          lemmaLit(a);
          lemmaLit(y);
          lemmaConditions();
          lemmaDeleteCurrent();
        }
      }
      if (!fixLiteral(y)) return -1;
      fixed = 1;
    }
    if (fixed) return 1;
  }
  if (sw.doubleLookahead) {
    for (Lit l : {pos, neg}) {
      if (!isFree(v) || nbin[l] <= dlTrigger) continue;
      if (doubleLook(l)) {
        dlMisses = 0;
        if (!fixFailed(l)) return -1;
        fixed = 1;
      } else {
        dlTrigger = nbin[l];
        dlMisses++;
      }
    }
  }
  return fixed;
}

// The node's lookahead phase over cand. Returns -1 on a conflict, 0 when
// done, 1 when stopped from outside.
int LookaheadSolver::Impl::lookaheadPhase() {
  size_t n = cand.size();
  if (n == 0) return 0;
  size_t lastFix = n - 1;
  for (size_t k = 0;;) {
    if (pollStop()) return 1;
    uint32_t v = cand[k];
    int r = isFree(v) ? lookVar(v) : 0;
    if (r < 0) return -1;
    if (r > 0)
      lastFix = k;
    else if (k == lastFix)
      break;
    k = k + 1 == n ? 0 : k + 1;
  }
  return 0;
}
