// The lookahead engine's state: one Impl per LookaheadSolver, defined here
// for the engine's own files (store.cpp: the clause store, set-up and the
// node's assignments with their undo; look.cpp: the lookahead and the
// node's lookahead phase; rank.cpp: preselection and the branch choice;
// search.cpp: the search; jump.cpp: the top of the tree in discrepancy
// order; proof.cpp: the lemmas). Nothing here is global.
//
// Literals are 2v + 1 for +v and 2v for -v (v 0-based): the complement is
// lit ^ 1. A variable's assignment is a time stamp with the sign of its true
// literal: val[v] = 2s + (lit & 1) when a lookahead with stamp s made lit
// true, FIXED | (lit & 1) when lit is true at the node (a real assignment,
// undone on backtrack). Under stamp s a variable is assigned when val[v] >=
// 2s, which the node's assignments always are. A lookahead takes a fresh,
// larger stamp, so whatever the previous one set is unassigned again at
// once: nothing is undone. One load tells both the state and the sign.
#pragma once

#include <cstdint>
#include <vector>

#include "lookahead/solver.h"

typedef uint32_t Lit;
constexpr uint32_t FIXED = 0xFFFFFFFEu; // 2s for the highest stamp
constexpr uint32_t MAXSTAMP = 0x7FFFFFFEu;
constexpr Lit NOLIT = 0xFFFFFFFFu;
// Undo records hold a literal and a kind in one word, so literals stay
// below 2^30.
constexpr int MAXVARS = (1 << 29) - 1;
// What one variable costs in the built structures: the add stamp (4 bytes),
// and per literal its build counts (12) and its stamps, lists, ranks and
// queues (about 120).
constexpr uint64_t perVarBytes = 4 + 2 * (12 + 120);

inline Lit toLit(int d) { return d > 0 ? 2u * (d - 1) + 1 : 2u * (-d - 1); }
inline int toDimacs(Lit l) {
  return (l & 1) ? (int)(l >> 1) + 1 : -(int)(l >> 1) - 1;
}

// Undo record kinds (the low two bits of a record).
enum UndoKind : uint32_t {
  UNDO_BIMP = 0, // lit's implication list loses its last entry
  UNDO_TOCC = 1, // lit's ternary list gets its last removed entry back
  UNDO_LOCC = 2, // lit's long-clause list gets its last removed entry back
};

// processNode's answer when the node branches (the others are Results).
constexpr int NODE_BRANCH = 1;

// What a frame is (decide's kind).
enum FrameKind { FRAME_BRANCH, FRAME_ASSUMPTION, FRAME_JUMP };

// A search level: the branch literal and what to restore when it goes.
struct Frame {
  Lit lit;        // as set now (the complement after the flip)
  uint32_t trail; // trail size before it was set
  uint32_t undo;  // undo records then
  uint32_t activeTern, activeLong;
  uint32_t lemmas;    // proof lemmas kept then
  uint8_t flipped;    // in its second branch
  uint8_t assumption; // an assumption of the solve
  uint8_t pinned;     // never flipped: an assumption or a jump level
  int64_t budget;     // cubing: leaves this node may make
  int64_t leavesAtStart;
};

struct Range {
  uint32_t begin, size;
};
struct Pair {
  Lit a, b;
};

struct LookaheadSolver::Impl {
  // ------------------------------------------------ the problem as given
  int nvars = 0;
  std::vector<int> db; // every clause added, DIMACS literals, each ended by 0
  std::vector<int> adding;        // the clause being added
  std::vector<uint32_t> addStamp; // [var]: last clause that named it
  uint32_t addNo = 0;
  bool emptyClause = false;
  bool dirty = true; // clauses added since the structures were built
  std::vector<int> assumptions;
  std::vector<int> failedAssumptions; // of the last solve
  std::vector<Lit> rootFacts;         // root literals kept over a rebuild

  Switches sw;
  Stats st;
  const char *err = "";
  uint64_t memLimit = 0;
  void *termCtx = nullptr;
  Terminate termFn = nullptr;
  void *proofCtx = nullptr;
  ProofStep proofFn = nullptr;
  void *cubeCtx = nullptr;
  CubeOut cubeFn = nullptr;
  int cubeDepth = -1;
  int64_t cubeCount = 0;
  int64_t cubesOut = 0, cubeLeaves = 0;

  // ----------------------------------------------- the search structures
  uint32_t nlits = 0;
  std::vector<uint32_t> val;          // [var]: stamp and sign, see above
  uint32_t now = 1;                   // the last stamp taken
  std::vector<std::vector<Lit>> bimp; // [lit]: literals lit implies
  // Ternary clauses: clause c's literal j is tlits[4c + j] (its slot);
  // lit's list is tpair/tcid at tocc[lit].begin .., its first
  // tocc[lit].size entries the clauses still open (no literal true, none
  // false); each entry holds the other two literals (those of the next two
  // slots) and its own slot. tpos[slot] is the slot's place in its
  // literal's list. A removed entry is swapped behind the open ones, so undo
  // only grows the size back (removals are undone newest first).
  std::vector<Lit> tlits;
  std::vector<uint32_t> tpos;
  std::vector<Range> tocc;
  std::vector<Pair> tpair;
  std::vector<uint32_t> tcid;
  uint32_t activeTern = 0; // ternary clauses open
  // Clauses of 4 or more literals: llits[lbegin[c] .. lbegin[c+1]); lfree[c]
  // counts the literals not fixed false, lsat[c] those fixed true (both over
  // the processed part of the trail). locc[lit] lists lit's clauses
  // (loccCid) with the slot of lit in each (loccSlot, a place in llits);
  // lpos[slot] is the slot's place in its list. The open part of a free
  // literal's list holds the clauses unsatisfied with 3 or more literals
  // left; the others are swapped behind it, as in the ternary lists.
  std::vector<Lit> llits;
  std::vector<uint32_t> lbegin, lfree, lsat;
  // [clause]: a lookahead's stamp << 32 | its count of the false literals
  std::vector<uint64_t> lmark;
  std::vector<Range> locc;
  std::vector<uint32_t> loccCid, loccSlot, lpos;
  std::vector<uint32_t> procUndo; // [trail index]: undo records then
  uint32_t activeLong = 0; // long clauses unsatisfied with 3+ literals left

  std::vector<Lit> trail; // fixed literals, oldest first
  uint32_t qhead = 0;     // trail[0 .. qhead) are processed
  std::vector<uint32_t> undo;
  std::vector<Frame> frames;
  Frame rootMark;          // before the 2-SAT end game fixed literals at the
  bool rootMarked = false; // root; see rootImplied
  bool refutedForGood = false; // refuted without assumptions

  // ----------------------------------------------------- lookahead scratch
  std::vector<Lit> laq, prevq, dlq; // queues of a lookahead
  uint32_t laqn = 0, prevqn = 0, dlqn = 0;
  std::vector<Lit> learnt; // a lookahead's literals implied by a clause
  double diffSum = 0;      // the last lookahead's weighted new binaries
  uint32_t newBins = 0;    // and their number
  std::vector<float> rank, rankNext; // [lit]: reduction when lit is true
  std::vector<float> diff;           // [lit]: its last lookahead's diff
  std::vector<uint32_t> nbin;        // [lit]: its last lookahead's count
  std::vector<uint32_t> cand;        // preselected variables
  std::vector<uint32_t> pool;        // ranked free variables, best first
  size_t poolFree = 0;               // free variables when it was ranked
  uint32_t poolTrail = 0;            // trail size then
  std::vector<uint64_t> candKey;     // preselection's sort keys
  std::vector<Lit> necessaryLits;
  float lenWeight[64];
  double dlTrigger = 0;  // a double lookahead needs more new binaries
  uint32_t dlMisses = 0; // double lookaheads in a row that fixed nothing
  uint32_t pollCount = 0;
  bool stopped = false;

  // ------------------------------------------------------------ proof
  std::vector<int> lemmaLits;       // lemmas kept for deletion, in order
  std::vector<uint32_t> lemmaStart; // lemma k is lemmaLits[start[k] ..)
  std::vector<int> scratch;

  // store.cpp
  void addLiteral(int lit);
  void growVars(int v);
  enum { BUILD_DONE, BUILD_CONFLICT, BUILD_STOPPED };
  int build();
  void clearStructures();
  void reserveCheck(uint64_t bytes);
  inline bool isTrue(Lit l) const { return val[l >> 1] == (FIXED | (l & 1)); }
  inline bool isFalse(Lit l) const {
    return val[l >> 1] == (FIXED | ((l & 1) ^ 1));
  }
  inline bool isFree(uint32_t v) const { return val[v] < FIXED; }
  inline void assign(Lit l) {
    val[l >> 1] = FIXED | (l & 1);
    trail.push_back(l);
  }
  void addBinary(Lit a, Lit b);
  void removeTern(uint32_t slot);
  void removeOthers(uint32_t slot);
  void removeLong(uint32_t slot);
  void unlistLong(uint32_t c);
  void popUndo(uint32_t mark);
  bool processLong(Lit x);
  bool propagate();
  void undoTo(uint32_t trailSize, uint32_t undoSize);
  void resetToRoot();
  uint32_t rootImplied() const;

  // look.cpp
  template <bool Eval>
  bool look(Lit root, uint32_t stamp, Lit *q, uint32_t &qn);
  uint32_t nextStamp(uint32_t span = 1);
  bool fixLiteral(Lit l); // real assignment at the node, then propagation
  bool fixFailed(Lit l);
  int lookVar(uint32_t v);
  bool doubleLook(Lit l);
  int lookaheadPhase();
  bool pollStop();

  // rank.cpp
  void computeRanks();
  void rankPool(size_t size);
  void preselect();
  Lit chooseBranch();

  // search.cpp
  int solve();
  int processNode(Lit *lit);
  int search();
  int finishTwoSat();
  Frame markHere(Lit l, int kind) const;
  bool decide(Lit l, int kind = FRAME_BRANCH);
  void popTo(const Frame &f, bool keepLast = true);
  int backtrack(bool refuted);
  int64_t nodeBudget() const;
  bool cubeCutoff() const;
  void writeCube();

  // jump.cpp
  std::vector<uint8_t> topState; // [node of the top tree]: TOP_ values
  std::vector<Lit> topLit;       // [node]: its branch literal, once seen
  std::vector<std::vector<int>> topLemma; // [node]: its refutation
  std::vector<uint8_t> topDone; // [level of the path]: its node processed
  int jumpDepth() const;
  int topNode(uint32_t id);
  void popJumps(size_t keep);
  void topRefuted(uint32_t id, std::vector<int> lemma);
  int jumpSearch(int depth);

  // proof.cpp
  // no proof while cubing: an open node's ancestors are not refuted
  bool proofOn() const { return proofFn != nullptr && cubeFn == nullptr; }
  void lemmaBegin();
  void lemmaLit(Lit l);
  void lemmaConditions(); // the negated branch literals of the open levels
  void lemmaEnd(bool keep = true);
  void lemmaDeleteCurrent();
  void lemmasDropFrom(uint32_t mark, bool keepLast);
  std::vector<int> lemmaDetachLast();
};
