// The lemmas of a DRAT proof. Every fact of a node holds under the decisions
// of the open levels, so it is written as the fact's clause with the
// complements of those decisions (the first-branch literals of the frames
// not flipped; a flipped frame's literal follows from the clause its first
// branch left). Each lemma is then found by unit propagation: the lookahead
// that found a failed literal, a necessary assignment or a hyper-binary
// resolvent is unit propagation over the clauses and the lemmas before it,
// under those decisions. A refuted node writes the clause of the decisions'
// complements alone; at the root that is the empty clause.
//
// Deletion: the lemmas written below a frame hold only while its literal
// is set, so when it is flipped or popped they are deleted, but for the
// clause that refuted the branch, which the second branch needs (and which
// the frame below deletes when it goes in turn).
#include "lookahead/engine.h"

void LookaheadSolver::Impl::lemmaBegin() { scratch.clear(); }

void LookaheadSolver::Impl::lemmaLit(Lit l) { scratch.push_back(toDimacs(l)); }

void LookaheadSolver::Impl::lemmaConditions() {
  for (const Frame &f : frames)
    if (!f.flipped) scratch.push_back(toDimacs(f.lit ^ 1));
}

// Writes the lemma; keep: it is deleted when the frames above go.
void LookaheadSolver::Impl::lemmaEnd(bool keep) {
  proofFn(proofCtx, 'a', scratch.data(), (int)scratch.size());
  if (!keep || frames.empty()) return; // a root lemma stays for good
  lemmaStart.push_back((uint32_t)lemmaLits.size());
  lemmaLits.insert(lemmaLits.end(), scratch.begin(), scratch.end());
}

void LookaheadSolver::Impl::lemmaDeleteCurrent() {
  proofFn(proofCtx, 'd', scratch.data(), (int)scratch.size());
}

// Deletes the kept lemmas from mark on; keepLast: the newest one moves to
// mark instead (the clause of the refuted branch).
void LookaheadSolver::Impl::lemmasDropFrom(uint32_t mark, bool keepLast) {
  uint32_t n = (uint32_t)lemmaStart.size();
  if (mark >= n) return;
  uint32_t last = keepLast ? n - 1 : n;
  for (uint32_t k = mark; k < last; k++) {
    uint32_t b = lemmaStart[k];
    uint32_t e = k + 1 < n ? lemmaStart[k + 1] : (uint32_t)lemmaLits.size();
    proofFn(proofCtx, 'd', lemmaLits.data() + b, (int)(e - b));
  }
  uint32_t from = lemmaStart[mark];
  if (keepLast && last >= mark && last < n) {
    uint32_t b = lemmaStart[last];
    lemmaLits.erase(lemmaLits.begin() + from, lemmaLits.begin() + b);
    lemmaStart.resize(mark + 1);
  } else {
    lemmaLits.resize(from);
    lemmaStart.resize(mark);
  }
}

// Takes the newest kept lemma off the list without deleting it from the
// proof: its keeper is now the caller.
std::vector<int> LookaheadSolver::Impl::lemmaDetachLast() {
  std::vector<int> lits;
  if (lemmaStart.empty()) return lits;
  uint32_t b = lemmaStart.back();
  lits.assign(lemmaLits.begin() + b, lemmaLits.end());
  lemmaLits.resize(b);
  lemmaStart.pop_back();
  return lits;
}
