// The lookahead engine's clause store and the node's assignments: the
// clauses as added (kept for every rebuild), the implication arrays built
// from them, the real assignments of the search with their propagation, and
// the undo that takes a level's changes back. A binary clause (a v b) is b
// on the list of -a and a on the list of -b; a ternary clause stays on the
// lists of its three literals while it is open and leaves them when it is
// satisfied or shrinks to a binary clause (which then joins the implication
// arrays until undo).
#include <algorithm>
#include <cstring>
#include <new>

#include "lookahead/engine.h"

// A block sized from the problem: refused beyond the limit, so that a huge
// problem ends in a clear error rather than the system's out-of-memory end.
void LookaheadSolver::Impl::reserveCheck(uint64_t bytes) {
  if (memLimit && bytes > memLimit) throw std::bad_alloc();
}

void LookaheadSolver::Impl::growVars(int v) {
  if (v <= nvars) return;
  if (v > MAXVARS) {
    err = "a variable beyond the engine's 2^29 - 1";
    throw std::bad_alloc();
  }
  // Everything a variable costs once the structures are built (see build),
  // refused before its first block: a clause naming one huge variable must
  // not take gigabytes past the limit.
  reserveCheck(perVarBytes * (uint64_t)v);
  nvars = v;
  addStamp.resize((size_t)v, 0);
  dirty = true; // the structures are sized by the variables
}

// One literal of the clause being added; 0 ends it. Duplicates are dropped
// and a tautology is dropped whole, through a stamp per variable.
void LookaheadSolver::Impl::addLiteral(int lit) {
  if (lit != 0) {
    if (lit == INT32_MIN) {
      err = "a literal beyond the engine's 2^29 - 1";
      throw std::bad_alloc();
    }
    growVars(lit < 0 ? -lit : lit);
    adding.push_back(lit);
    return;
  }
  if (++addNo == 0) {
    std::fill(addStamp.begin(), addStamp.end(), 0);
    addNo = 1;
  }
  // addStamp holds 2 * addNo for a positive literal seen, 2 * addNo + 1 for
  // a negative one (addNo < 2^31 here).
  size_t kept = 0;
  bool tautology = false;
  uint32_t mark = addNo;
  for (int d : adding) {
    uint32_t v = (uint32_t)(d < 0 ? -d : d) - 1;
    uint32_t sign = d < 0;
    if (addStamp[v] >> 1 == mark) {
      if ((addStamp[v] & 1) != sign) tautology = true;
      continue;
    }
    addStamp[v] = mark << 1 | sign;
    adding[kept++] = d;
  }
  if (addNo >= (1u << 31) - 1) {
    std::fill(addStamp.begin(), addStamp.end(), 0);
    addNo = 0;
  }
  if (!tautology) {
    if (kept == 0) emptyClause = true;
    db.insert(db.end(), adding.begin(), adding.begin() + kept);
    db.push_back(0);
    dirty = true;
  }
  adding.clear();
}

void LookaheadSolver::Impl::clearStructures() {
  val.clear();
  bimp.clear();
  tlits.clear();
  tpos.clear();
  tocc.clear();
  tpair.clear();
  tcid.clear();
  llits.clear();
  lbegin.clear();
  lfree.clear();
  lsat.clear();
  lmark.clear();
  locc.clear();
  loccCid.clear();
  loccSlot.clear();
  lpos.clear();
  procUndo.clear();
  pool.clear();
  poolTrail = 0;
  rootMarked = false;
  trail.clear();
  undo.clear();
  frames.clear();
  lemmaLits.clear();
  lemmaStart.clear();
  qhead = 0;
  activeTern = activeLong = 0;
  now = 1;
}

// Builds every structure from db, sized by what it holds, and assigns the
// unit clauses (and the root facts of an earlier solve) at the root.
// BUILD_CONFLICT when the root propagation meets a conflict, BUILD_STOPPED
// when the terminate callback asked (the structures are then left empty,
// to be built again).
int LookaheadSolver::Impl::build() {
  std::vector<Lit> facts;
  facts.swap(rootFacts);
  clearStructures();
  // polled every 2^16 clauses of each pass over db
  uint32_t polls = 0;
  auto stopAsked = [&]() {
    if ((++polls & 0xFFFF) || !termFn || !termFn(termCtx)) return false;
    rootFacts.swap(facts);
    clearStructures();
    stopped = true;
    return true;
  };
  nlits = 2u * (uint32_t)nvars;
  reserveCheck(perVarBytes * (uint64_t)nvars);
  uint64_t nt = 0, nl = 0, nlLits = 0, nb = 0;
  std::vector<uint32_t> binCount(nlits, 0), ternCount(nlits, 0),
      longCount(nlits, 0);
  for (size_t i = 0; i < db.size();) {
    if (stopAsked()) return BUILD_STOPPED;
    size_t j = i;
    while (db[j] != 0) j++;
    size_t len = j - i;
    if (len == 2) {
      nb++;
      binCount[toLit(-db[i])]++;
      binCount[toLit(-db[i + 1])]++;
    } else if (len == 3) {
      nt++;
      for (size_t k = i; k < j; k++) ternCount[toLit(db[k])]++;
    } else if (len > 3) {
      nl++;
      nlLits += len;
      for (size_t k = i; k < j; k++) longCount[toLit(db[k])]++;
    }
    i = j + 1;
  }
  if (4 * nt >= UINT32_MAX || nlLits >= UINT32_MAX || nl >= UINT32_MAX) {
    err = "a problem beyond the engine's 32-bit clause indices";
    throw std::bad_alloc();
  }
  // Per variable perVarBytes (its stamp, its literals' counts, stamps,
  // lists, ranks and queues); per
  // ternary clause 3 entries of 12 bytes and 32 of its own; per long clause
  // literal 16 bytes and 24 per clause; per binary clause 8.
  reserveCheck(perVarBytes * (uint64_t)nvars + 68 * nt + 16 * nlLits + 24 * nl +
               8 * nb);

  val.assign((size_t)nvars, 0);
  bimp.resize(nlits);
  for (uint32_t l = 0; l < nlits; l++) bimp[l].reserve(binCount[l]);
  tocc.resize(nlits);
  uint32_t at = 0;
  for (uint32_t l = 0; l < nlits; l++) {
    tocc[l] = {at, 0};
    at += ternCount[l];
  }
  tpair.resize(3 * nt);
  tcid.resize(3 * nt);
  tlits.assign(4 * nt, 0);
  tpos.assign(4 * nt, 0);
  locc.resize(nlits);
  at = 0;
  for (uint32_t l = 0; l < nlits; l++) {
    locc[l] = {at, 0};
    at += longCount[l];
  }
  loccCid.resize(nlLits);
  loccSlot.resize(nlLits);
  lpos.resize(nlLits);
  llits.reserve(nlLits);
  lbegin.reserve(nl + 1);
  lfree.reserve(nl);
  std::vector<Lit> units;
  uint32_t nterns = 0;
  for (size_t i = 0; i < db.size();) {
    if (stopAsked()) return BUILD_STOPPED;
    size_t j = i;
    while (db[j] != 0) j++;
    size_t len = j - i;
    if (len == 1) {
      units.push_back(toLit(db[i]));
    } else if (len == 2) {
      Lit a = toLit(db[i]), b = toLit(db[i + 1]);
      bimp[a ^ 1].push_back(b);
      bimp[b ^ 1].push_back(a);
    } else if (len == 3) {
      Lit l3[3] = {toLit(db[i]), toLit(db[i + 1]), toLit(db[i + 2])};
      for (uint32_t k = 0; k < 3; k++) {
        uint32_t slot = 4 * nterns + k;
        tlits[slot] = l3[k];
        Range &r = tocc[l3[k]];
        uint32_t p = r.begin + r.size++;
        tpair[p] = {l3[(k + 1) % 3], l3[(k + 2) % 3]};
        tcid[p] = slot;
        tpos[slot] = p;
      }
      nterns++;
    } else if (len > 3) {
      uint32_t c = (uint32_t)lfree.size();
      lbegin.push_back((uint32_t)llits.size());
      for (size_t k = i; k < j; k++) {
        Lit l = toLit(db[k]);
        uint32_t slot = (uint32_t)llits.size();
        llits.push_back(l);
        Range &r = locc[l];
        uint32_t p = r.begin + r.size++;
        loccCid[p] = c;
        loccSlot[p] = slot;
        lpos[slot] = p;
      }
      lfree.push_back((uint32_t)len);
    }
    i = j + 1;
  }
  lbegin.push_back((uint32_t)llits.size());
  lsat.assign(nl, 0);
  lmark.assign(nl, 0);
  activeTern = (uint32_t)nt;
  activeLong = (uint32_t)nl;

  trail.reserve(nvars);
  if (nl) procUndo.reserve(nvars);
  laq.resize(nlits + 1);
  prevq.resize(nlits + 1);
  dlq.resize(nlits + 1);
  learnt.reserve(64);
  rank.assign(nlits, 1.0f);
  rankNext.assign(nlits, 0.0f);
  diff.assign(nlits, 0.0f);
  nbin.assign(nlits, 0);
  for (int k = 0; k < 64; k++) lenWeight[k] = k < 2 ? 1.0f : 0.0f;
  for (int k = 2; k < 64; k++) {
    float w = 1.0f;
    for (int e = 2; e < k; e++) w *= 0.2f;
    lenWeight[k] = w;
  }
  dirty = false;

  for (Lit l : facts) units.push_back(l);
  for (Lit l : units) {
    if (isFalse(l)) return BUILD_CONFLICT;
    if (!isTrue(l)) assign(l);
  }
  return propagate() ? BUILD_DONE : BUILD_CONFLICT;
}

// (a v b) joins the implication arrays until the undo passes its records.
void LookaheadSolver::Impl::addBinary(Lit a, Lit b) {
  bimp[a ^ 1].push_back(b);
  bimp[b ^ 1].push_back(a);
  undo.push_back((a ^ 1) << 2 | UNDO_BIMP);
  undo.push_back((b ^ 1) << 2 | UNDO_BIMP);
}

// A clause leaves the open part of one literal's list r. Its entry (in
// entries, with its slot in slots) swaps places with the last open one,
// and both slots learn their places in pos.
template <class Entry>
static void swapOut(Range &r, uint32_t slot, Entry *entries, uint32_t *slots,
                    uint32_t *pos) {
  uint32_t p = pos[slot], last = r.begin + r.size - 1;
  if (p != last) {
    uint32_t moved = slots[last];
    std::swap(entries[p], entries[last]);
    slots[last] = slot;
    slots[p] = moved;
    pos[moved] = p;
    pos[slot] = last;
  }
  r.size--;
}

// Ternary: slot 4c + j names clause c and its literal j.
void LookaheadSolver::Impl::removeTern(uint32_t slot) {
  Lit owner = tlits[slot];
  swapOut(tocc[owner], slot, tpair.data(), tcid.data(), tpos.data());
  undo.push_back(owner << 2 | UNDO_TOCC);
}

// The slots of the other two literals of slot's clause, in the order of
// its list entry.
static inline uint32_t nextSlot(uint32_t slot) {
  return (slot & 3) == 2 ? slot - 2 : slot + 1;
}

// Clause of slot leaves the lists of its other two literals.
void LookaheadSolver::Impl::removeOthers(uint32_t slot) {
  uint32_t s1 = nextSlot(slot);
  removeTern(s1);
  removeTern(nextSlot(s1));
  activeTern--;
}

// Long: slot i is a place in llits.
void LookaheadSolver::Impl::removeLong(uint32_t i) {
  Lit owner = llits[i];
  swapOut(locc[owner], i, loccCid.data(), loccSlot.data(), lpos.data());
  undo.push_back(owner << 2 | UNDO_LOCC);
}

// Clause c leaves the lists of its free literals (those of assigned ones
// are not read while they are assigned).
void LookaheadSolver::Impl::unlistLong(uint32_t c) {
  for (uint32_t i = lbegin[c]; i < lbegin[c + 1]; i++)
    if (isFree(llits[i] >> 1)) removeLong(i);
}

// The long clauses of a literal x just made true: the ones holding x count
// it, the ones holding -x lose a literal. A clause leaves the lists when x
// satisfies it or leaves it two free literals (it becomes a binary clause,
// or a unit). All counters are updated even after a conflict, so that the
// undo of a processed literal mirrors this exactly.
bool LookaheadSolver::Impl::processLong(Lit x) {
  Range r = locc[x];
  for (uint32_t k = 0; k < r.size; k++) {
    uint32_t c = loccCid[r.begin + k];
    if (lsat[c]++ == 0 && lfree[c] >= 3) {
      activeLong--;
      unlistLong(c);
    }
  }
  bool ok = true;
  r = locc[x ^ 1];
  for (uint32_t k = 0; k < r.size; k++) {
    uint32_t c = loccCid[r.begin + k];
    uint32_t left = --lfree[c];
    if (lsat[c] || left > 2) continue;
    if (left == 2) {
      activeLong--;
      unlistLong(c);
    }
    if (!ok) continue;
    // Literals fixed false but not processed yet still count as free.
    Lit free1 = 0, free2 = 0;
    int nfree = 0;
    bool sat = false;
    for (uint32_t i = lbegin[c]; i < lbegin[c + 1]; i++) {
      Lit l = llits[i];
      if (isTrue(l)) {
        sat = true;
        break;
      }
      if (isFalse(l)) continue;
      if (nfree++ == 0)
        free1 = l;
      else
        free2 = l;
    }
    if (sat) continue;
    if (nfree == 0)
      ok = false;
    else if (nfree == 1)
      assign(free1);
    else if (nfree == 2 && left == 2)
      addBinary(free1, free2);
  }
  return ok;
}

// Processes the trail to its end: binary implications, then the ternary
// clauses that x satisfies (they leave their other lists) and those it
// shrinks (to a binary clause, a unit or a conflict), then the long ones.
// False on a conflict; what was done stays for undoTo.
bool LookaheadSolver::Impl::propagate() {
  const bool haveLong = !lfree.empty();
  while (qhead < trail.size()) {
    Lit x = trail[qhead++];
    if (haveLong) {
      procUndo.push_back((uint32_t)undo.size());
      if (!processLong(x)) return false;
    }
    for (Lit y : bimp[x]) {
      if (isTrue(y)) continue;
      if (isFalse(y)) return false;
      assign(y);
    }
    Range r = tocc[x];
    for (uint32_t k = 0; k < r.size; k++) removeOthers(tcid[r.begin + k]);
    r = tocc[x ^ 1];
    for (uint32_t k = 0; k < r.size; k++) {
      uint32_t p = r.begin + k;
      Pair pr = tpair[p];
      // A literal true or false here is on the trail but not processed
      // yet: its own processing removes the clause.
      if (isTrue(pr.a) || isTrue(pr.b)) continue;
      bool fa = isFalse(pr.a), fb = isFalse(pr.b);
      if (fa && fb) return false;
      if (fa) {
        assign(pr.b);
      } else if (fb) {
        assign(pr.a);
      } else {
        removeOthers(tcid[p]);
        addBinary(pr.a, pr.b);
      }
    }
  }
  return true;
}

// Pops the undo records beyond mark, newest first.
void LookaheadSolver::Impl::popUndo(uint32_t mark) {
  for (uint32_t i = (uint32_t)undo.size(); i-- > mark;) {
    uint32_t u = undo[i];
    Lit l = u >> 2;
    switch (u & 3) {
    case UNDO_BIMP:
      bimp[l].pop_back();
      break;
    case UNDO_TOCC:
      tocc[l].size++;
      break;
    default:
      locc[l].size++;
    }
  }
  undo.resize(mark);
}

// Takes back every assignment beyond trailSize and every undo record
// beyond undoSize (the counters of the frame are restored by its owner).
// A processed literal's long-clause counters are restored over its two
// lists as they were when it was processed: the records of the literals
// after it are popped first.
void LookaheadSolver::Impl::undoTo(uint32_t trailSize, uint32_t undoSize) {
  const bool haveLong = !lfree.empty();
  for (uint32_t i = (uint32_t)trail.size(); i-- > trailSize;) {
    Lit x = trail[i];
    if (i < qhead && haveLong) {
      popUndo(procUndo[i]);
      Range r = locc[x];
      for (uint32_t k = 0; k < r.size; k++) lsat[loccCid[r.begin + k]]--;
      r = locc[x ^ 1];
      for (uint32_t k = 0; k < r.size; k++) lfree[loccCid[r.begin + k]]++;
    }
    val[x >> 1] = 0;
  }
  trail.resize(trailSize);
  if (qhead > trailSize) qhead = trailSize;
  if (haveLong) procUndo.resize(qhead);
  popUndo(undoSize);
}

// Back to the root after a solve: every level undone, the root's own
// assignments and binary clauses kept (they hold without any decision).
void LookaheadSolver::Impl::resetToRoot() {
  if (!frames.empty() || rootMarked)
    popTo(frames.empty() ? rootMark : frames.front(), false);
  frames.clear();
  rootMarked = false;
}

// The root literals that hold without any decision: not the ones the 2-SAT
// end game fixed at the root without a branch.
uint32_t LookaheadSolver::Impl::rootImplied() const {
  if (!frames.empty()) return frames.front().trail;
  return rootMarked ? rootMark.trail : (uint32_t)trail.size();
}
