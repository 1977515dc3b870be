// The lemmas of the DPL search's proof (--proof): what the inference and the
// search tell the writer, turned into the steps of a DRAT proof (drat.cpp).
// It is checked against the input file as given, so every literal is written
// in the file's variable numbers (orig_varnum undoes the reader's
// renumbering). The search names its decisions as it branches and hands
// NoGoods over as their level bits; nothing here reads the search's own
// tables. Which lemma each inference writes, and why a forward checker
// accepts it:
//
// - Preprocessing (LEVEL 0, every reason dagTrue): every literal queued
//   (units of the input, forced literals of resolution and hits) and every
//   binary clause queued (hits, clauses a merge shortened) is written as it
//   is, with no condition, unless it is a unit step (below). Each is one
//   resolution or hyper-resolution step over the input clauses and the
//   lemmas written before it, all of which unit propagation sees, so each is
//   RUP. Clauses shortened by false literals or rewritten onto a
//   representative are not written: the input clause with the lemmas that
//   make its removed literals false (or tie them to the representative by the
//   two binary clauses of the equivalence) propagates as the shortened clause
//   does.
// - Search: a fact derived under decisions is not implied by the formula; its
//   reason DAG names the levels it rests on (the walk NoGoods are made by,
//   kept as the bit set lv on every AND node). The fact F is written as the
//   clause F v -d1 v ... v -dk over the branch literals d of those levels,
//   which stays valid after the search backtracks. Its premises rest on
//   subsets of those levels, so assuming d1 .. dk and -F makes each premise
//   lemma unit in turn and unit propagation meets the conflict the inference
//   itself found: RUP. Facts are taken when queued (literals before the queue
//   decides whether they clash); forced records asserted by DoForces are
//   facts of the same form, their reason a NoGood node. A fact resting on no
//   decision is written at once.
// - Unit steps write nothing: a fact the checker's unit propagation derives
//   from the clauses behind its reason, under the decisions of its levels,
//   needs no lemma, since every later lemma that rests on it assumes those
//   decisions too. These are a literal made unit by a false literal of its
//   clause (proofUnitStep around pushupstackUnitAs), a clause shortened to
//   two literals by false ones (the input clause propagates it both ways),
//   a resolvent (x v y) of (a v b) with a -> x and b -> y (-x gives -a, b, y
//   and back), a queued clause rewritten onto representatives (the
//   equivalences' clauses tie each literal to its representative), a
//   literal implied through a stored clause by unit propagation, and an
//   asserted forced record (its record clause is already in the proof;
//   DoForces sets proofUnitStep around it).
//   Their premises are facts too, each either a unit step or a lemma that a
//   walk meeting the step's reason writes (the walk goes on below it). One
//   exception: a merge that drops a literal x because its clause also holds
//   x's representative r leaves a clause whose input form propagates only
//   from -r; until the branch that did it is undone (proofMergeDrop) the
//   clause's binary form is a lemma like any other.
// - Which facts reach the file: a fact of an open branch waits until a reason
//   walk (SearchDAG, for a conflict or a literal prune-back) meets its reason
//   node. The walk meets every node below, so the premises of a needed fact
//   are needed too; they are written oldest first, premises before what rests
//   on them. Facts no conflict used are never written.
// - NoGoods: a branch that fails with conflict levels V writes -b v -d(V) for
//   its branch literal b (the two clashing facts' lemmas are unit under those
//   decisions, and the walk that made V has just written them). A level that
//   gives up writes -d(N) for its NoGood N: N holds the levels of both
//   branches' failures, each already written as a clause with -b resp. b, so
//   the two resolve by unit propagation. Backjumping writes the same clause
//   for the level it returns from, which covers the levels skipped. A
//   prune-back (conflict, path or literal) writes its record's clause, the
//   negated literal with -d(N) for the NoGood N behind it, when it records:
//   subsumed by the failure clause or by the literal's own lemma, which the
//   walk has written. The asserted record needs no lemma of its own. The
//   refutation ends with the empty clause: the last NoGood has no levels.
// - Deletions: when a branch is undone, the fact lemmas it wrote are deleted
//   (the solver has forgotten those facts; what it derives again is written
//   again). When a level gives up, its NoGood clause is all that its
//   ancestors use of its subtree: the failure and NoGood clauses written
//   below it are deleted after it, and so are the records for it and for
//   deeper levels (its second branch, the only one that asserts them, is
//   over). Its own branch failures stay until an ancestor gives up (its
//   conflict prune-backs record them next), like every record for a level
//   above it. Nothing a later step needs is deleted; deletion only keeps the
//   checkers fast.
// - Pure literals need no lemma: the complement of a pure literal occurs in
//   no clause, so setting it shortens nothing and no reason ever rests on a
//   pure step (the NoGood walk warns if one does), whether or not its class
//   holds literals merged during the search. Every lemma above is implied by
//   the input together with the decisions it names, and the refutation is a
//   plain RUP proof. Writing the pure step as a RAT lemma (or as a PR step
//   through a fresh variable for a merged class) would not even check in
//   general: a failure clause -l v -d(V) of a branch closed earlier, with the
//   decisions of V still on the path, blocks RAT on l, and it cannot be
//   deleted while the NoGood clause of its level, still to come, rests on
//   it. (Such a branch is doomed anyway: l being pure, the current theory
//   would have a model with l if it had one at all.)
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "driver/base.h"
#include "proof/proof.h"
#include "theory/theory.h"

// The lemma being assembled: its literals are checked against a stamp per
// variable, so a literal named twice is written once and a lemma holding a
// literal and its complement (a tautology) is dropped.
static uint32_t *stamp = nullptr; // [NVARS]: lemma number that saw the var
static uint8_t *stampSign = nullptr;
static uint32_t lemmaNo = 0;
static int *lemma = nullptr; // [NVARS] internal literal indices
static int lemmaLen = 0;
static bool tautology = false;

static void beginLemma() {
  if (!stamp) {
    uint64_t n = NVARS > 0 ? (uint64_t)NVARS : 1;
    stamp = (uint32_t *)callocOrPanic(n, sizeof(uint32_t), 42);
    stampSign = (uint8_t *)callocOrPanic(n, 1, 42);
    lemma = (int *)allocOrPanic(n, sizeof(int), 42);
  }
  if (++lemmaNo == 0) { // wrapped: no stamp may look current
    memset(stamp, 0, (size_t)NVARS * sizeof(uint32_t));
    lemmaNo = 1;
  }
  lemmaLen = 0;
  tautology = false;
}

static inline void addLit(int i) {
  assert(i >= 0 && i < NLITS);
  int v = i >> 1;
  if (stamp[v] == lemmaNo) {
    if (stampSign[v] != (i & 1)) tautology = true;
    return;
  }
  assert(lemmaLen < NVARS); // one literal a variable
  stamp[v] = lemmaNo;
  stampSign[v] = (uint8_t)(i & 1);
  lemma[lemmaLen++] = i;
}

// By level, as the search announced its branches (proofBranchLemmas): the
// literal of the level's open branch, and failTop when its first branch
// began. A lemma's conditions name only levels whose branch is open, so
// their literals here are the ones the search has set.
static int *decisionLit = nullptr;
static int *levelStart = nullptr;
static int levelCap = 0;

// The negated branch literal of level L (L >= 1).
static inline void addCondition(int L) {
  assert(L >= 1 && L < levelCap);
  addLit(decisionLit[L] ^ 1);
}

// Writes the assembled lemma (kind 'a' or 'd'); false for a tautology,
// which is never written.
static bool endLemma(char kind = 'a') {
  if (tautology) return false;
  for (int k = 0; k < lemmaLen; k++) lemma[k] = proofFileLit(lemma[k]);
  proofStep(kind, lemma, lemmaLen);
  return true;
}

// Fact lemmas of the open branches wait here and are written only when a
// reason walk meets their reason node (proofWalked), so that only the facts
// some conflict or prune-back rests on reach the proof; those written are
// deleted again when their branch is undone. An entry keeps the fact and the
// levels of its reason: the branch literals of those levels stay as they
// are while the entry's branch is open, so the lemma is assembled when it is
// written (and again for its deletion). A reason resting on a level from 63
// up has its condition literals (file numbering) in pendLits instead.
// DAG::pend names the newest entry of a node; older entries of the same node
// follow through sameNode. A reason node can outlive the branch of its newest
// entry (a fact of a deeper level with a reason made above it, such as a
// clause's accumulated reason), so undoing a branch hands each node back the
// entry it named before: the older facts of an open branch stay reachable.
enum { PEND_WAITING, PEND_CHOSEN, PEND_WRITTEN, PEND_DROPPED };
struct PendLemma {
  int lit, lit2;   // the fact; lit2 -1 for a literal
  uint64_t levels; // its reason's levels; LV_DEEP: see litsAt
  uint64_t litsAt; // LV_DEEP: the whole lemma's literals in pendLits
  int len;         // LV_DEEP: their number
  int sameNode;    // older entry with the same reason node, or -1
  uint8_t state;   // a PEND_ value
  const DAG *node;
};
static PendLemma *pend = nullptr;
static int pendTop = 0, pendCap = 0;
static int *pendLits = nullptr;
static uint64_t pendLitsTop = 0, pendLitsCap = 0;
static int *branchStart = nullptr; // [k]: first entry of the k-th open branch
static int branches = 0, branchCap = 0;
static int *branchLevel = nullptr; // [k]: the level of the k-th open branch
static int *chosen = nullptr;      // scratch of proofWalked
static int chosenCap = 0;

// The pools grow by doubling; each keeps its contents.
static void *growArray(void *old, uint64_t used, uint64_t cap, size_t size) {
  void *bigger = allocOrPanic(cap, size, 43);
  if (used) memcpy(bigger, old, used * size);
  free(old);
  return bigger;
}

static inline bool livePend(const DAG *d) {
  return d->pend >= 0 && d->pend < pendTop && pend[d->pend].node == d;
}

// Writes entry e as an addition or a deletion; false if it is a tautology.
static bool writePend(const PendLemma *e, char kind) {
  if (e->levels & LV_DEEP) {
    proofStep(kind, pendLits + e->litsAt, e->len);
    return true;
  }
  beginLemma();
  addLit(e->lit);
  if (e->lit2 != -1) addLit(e->lit2);
  for (uint64_t m = e->levels; m; m &= m - 1) addCondition(__builtin_ctzll(m));
  return endLemma(kind);
}

// The clauses of THECLAUSES a merge has shortened (see proofMergeDrop): the
// serial of the outermost open branch that did it, 1 for preprocessing, 0
// for none. Branch serials grow with every branch from 2 up; the open
// branches' serials are on branchSerial, in increasing order.
static uint64_t *dropSerial = nullptr;
static uint64_t dropCap = 0;
static uint64_t *branchSerial = nullptr;
static uint64_t nextSerial = 2;
uint8_t proofUnitStep = 0;

static bool serialOpen(uint64_t s) {
  if (s <= 1) return s == 1;
  return std::binary_search(branchSerial, branchSerial + branches, s);
}

void proofMergeDrop(int num) {
  if (!dropSerial) {
    dropCap = NCLAUSES > 0 ? (uint64_t)NCLAUSES : 1;
    dropSerial = (uint64_t *)callocOrPanic(dropCap, sizeof(uint64_t), 42);
  }
  if ((uint64_t)num >= dropCap) return; // never: clause numbers stay below
  uint64_t &s = dropSerial[num];
  // an older drop still standing outlives this one: it is kept
  if (!serialOpen(s)) s = branches ? branchSerial[branches - 1] : 1;
}

bool proofClauseIntact(int num) {
  return !dropSerial || (uint64_t)num >= dropCap ||
         !serialOpen(dropSerial[num]);
}

void proofLemma(int lit, int lit2, const DAG *reason) {
  if (proofUnitStep) { // derived by unit propagation: see above
    proofUnitStep = 0;
    return;
  }
  if (reason && reason->type != DAG_AND) {
    // a pure step needs none (see above); a branch literal is assumed
    if (reason->type == DAG_PURE) return;
    if (reason->type == DAG_DECISION && lit2 == -1 && lit == reason->left.lit)
      return;
  }
  uint64_t m = reason ? dagLevels(reason) & ~1ull : 0;
  if (!m || !branches) {
    // resting on no decision (or outside every branch): written at once
    // and kept for good
    beginLemma();
    addLit(lit);
    if (lit2 != -1) addLit(lit2);
    for (; m; m &= m - 1) addCondition(__builtin_ctzll(m));
    endLemma();
    return;
  }
  if (pendTop == pendCap) {
    pendCap = pendCap ? 2 * pendCap : 4096;
    pend = (PendLemma *)growArray(pend, pendTop, pendCap, sizeof(PendLemma));
  }
  PendLemma *e = &pend[pendTop];
  e->lit = lit;
  e->lit2 = lit2;
  e->levels = m;
  e->sameNode = livePend(reason) ? reason->pend : -1;
  e->state = PEND_WAITING;
  e->node = reason;
  if (m & LV_DEEP) {
    beginLemma();
    addLit(lit);
    if (lit2 != -1) addLit(lit2);
    int count;
    const int *levels = reasonLevels(const_cast<DAG *>(reason), &count);
    for (int k = 0; k < count; k++)
      if (levels[k] >= 1) addCondition(levels[k]);
    if (tautology) return; // never written: no entry
    if (pendLitsTop + (uint64_t)lemmaLen > pendLitsCap) {
      uint64_t cap = pendLitsCap ? pendLitsCap : 1u << 16;
      while (cap < pendLitsTop + (uint64_t)lemmaLen) cap *= 2;
      pendLits = (int *)growArray(pendLits, pendLitsTop, cap, sizeof(int));
      pendLitsCap = cap;
    }
    e->litsAt = pendLitsTop;
    e->len = lemmaLen;
    for (int k = 0; k < lemmaLen; k++)
      pendLits[pendLitsTop++] = proofFileLit(lemma[k]);
  }
  const_cast<DAG *>(reason)->pend = pendTop++;
}

void proofWalked(DAG *const *nodes, int n) {
  int nchosen = 0;
  for (int k = 0; k < n; k++) {
    if (!livePend(nodes[k])) continue;
    for (int i = nodes[k]->pend; i >= 0; i = pend[i].sameNode) {
      if (pend[i].state != PEND_WAITING) continue;
      if (nchosen == chosenCap) {
        chosenCap = chosenCap ? 2 * chosenCap : 1024;
        chosen = (int *)growArray(chosen, nchosen, chosenCap, sizeof(int));
      }
      pend[i].state = PEND_CHOSEN;
      chosen[nchosen++] = i;
    }
  }
  // in the order they were derived: each one's premises come before it
  std::sort(chosen, chosen + nchosen);
  for (int k = 0; k < nchosen; k++) {
    PendLemma *e = &pend[chosen[k]];
    e->state = writePend(e, 'a') ? PEND_WRITTEN : PEND_DROPPED;
  }
}

static void noteBranchLevel(int level, int lit, bool second);

void proofBranchLemmas(int level, int lit, bool second) {
  if (branches == branchCap) {
    branchCap = branchCap ? 2 * branchCap : 256;
    branchStart =
        (int *)growArray(branchStart, branches, branchCap, sizeof(int));
    branchSerial = (uint64_t *)growArray(branchSerial, branches, branchCap,
                                         sizeof(uint64_t));
    branchLevel =
        (int *)growArray(branchLevel, branches, branchCap, sizeof(int));
  }
  noteBranchLevel(level, lit, second);
  branchLevel[branches] = level;
  branchSerial[branches] = nextSerial++;
  branchStart[branches++] = pendTop;
}

void proofDeleteBranchLemmas() {
  if (!branches) return;
  int base = branchStart[--branches];
  while (pendTop > base) {
    PendLemma *e = &pend[--pendTop];
    // newest first, so the node names this entry now
    assert(e->node->pend == pendTop);
    const_cast<DAG *>(e->node)->pend = e->sameNode;
    if (e->state == PEND_WRITTEN) writePend(e, 'd');
    if (e->levels & LV_DEEP) pendLitsTop = e->litsAt;
  }
}

// The failure, NoGood and record clauses still in the proof, in the order
// written, with their literals (file numbering) in failLits. The NoGood
// clause of a level that gives up is all its ancestors need of its subtree,
// so the clauses written since the level's first branch began (levelStart)
// are deleted then, but for the level's own branch failures, which its
// conflict prune-backs (records of those same clauses) read next, and the
// records for levels above it, which are still to be asserted.
struct FailClause {
  uint64_t litsAt;
  int len;
  int level; // a branch failure's level; 0 for a level's NoGood clause; for
             // a record, the lowest level it records for (0: kept for good)
  uint8_t record;
};
static FailClause *fails = nullptr;
static int failTop = 0, failCap = 0;
static int *failLits = nullptr;
static uint64_t failLitsTop = 0, failLitsCap = 0;

static void pushFail(const int *lits, int len, int level, uint8_t record) {
  if (failTop == failCap) {
    failCap = failCap ? 2 * failCap : 1024;
    fails =
        (FailClause *)growArray(fails, failTop, failCap, sizeof(FailClause));
  }
  if (failLitsTop + (uint64_t)len > failLitsCap) {
    uint64_t cap = failLitsCap ? failLitsCap : 1u << 14;
    while (cap < failLitsTop + (uint64_t)len) cap *= 2;
    failLits = (int *)growArray(failLits, failLitsTop, cap, sizeof(int));
    failLitsCap = cap;
  }
  memcpy(failLits + failLitsTop, lits, (size_t)len * sizeof(int));
  fails[failTop++] = {failLitsTop, len, level, record};
  failLitsTop += (uint64_t)len;
}

// A branch of level sets lit; with its first branch, the level's subtree
// begins and its clauses start here.
static void noteBranchLevel(int level, int lit, bool second) {
  assert(level >= 1);
  if (level >= levelCap) {
    int cap = levelCap ? levelCap : 64;
    while (cap <= level) cap *= 2;
    decisionLit = (int *)growArray(decisionLit, (uint64_t)levelCap,
                                   (uint64_t)cap, sizeof(int));
    levelStart = (int *)growArray(levelStart, (uint64_t)levelCap, (uint64_t)cap,
                                  sizeof(int));
    levelCap = cap;
  }
  decisionLit[level] = lit;
  if (!second) levelStart[level] = failTop;
}

// The level gives up (its NoGood clause just written): the clauses of its
// subtree go, its own branch failures stay.
static void dropSubtreeClauses(int level) {
  assert(level >= 1 && level < levelCap && levelStart[level] <= failTop);
  int base = levelStart[level];
  int keep = base;
  for (int k = base; k < failTop; k++) {
    FailClause *f = &fails[k];
    // a record lives while the shallowest level it records for is open
    if (f->record ? f->level < level : f->level == level) {
      if (keep != k) {
        uint64_t to = keep ? fails[keep - 1].litsAt + fails[keep - 1].len : 0;
        memmove(failLits + to, failLits + f->litsAt,
                (size_t)f->len * sizeof(int));
        fails[keep] = {to, f->len, f->level, f->record};
      }
      keep++;
    } else {
      proofStep('d', failLits + f->litsAt, f->len);
    }
  }
  failTop = keep;
  failLitsTop = keep ? fails[keep - 1].litsAt + fails[keep - 1].len : 0;
}

// Writes the clause -decision v -d(levels) (no decision: -1); false when
// nothing is to be kept of it: a tautology, never written, or the empty
// clause, which completes the proof. endLemma leaves the file's literals in
// lemma.
static bool writeNoGood(const uint32_t *levels, int limit, int decision) {
  beginLemma();
  if (decision != -1) addLit(decision ^ 1);
  for (int L = 1; L <= limit; L++)
    if ((levels[L >> 5] >> (L & 31)) & 1u) addCondition(L);
  return endLemma() && lemmaLen != 0;
}

void proofNoGoodLemma(const uint32_t *levels, int limit, int decision,
                      int level) {
  if (!writeNoGood(levels, limit, decision)) return;
  if (decision != -1) {
    pushFail(lemma, lemmaLen, level, 0);
    return;
  }
  // a level's NoGood clause; its subtree is closed when the open branch on
  // top is the level's own (not so for a conflict met before the level
  // branched)
  if (branches && branchLevel[branches - 1] == level) dropSubtreeClauses(level);
  pushFail(lemma, lemmaLen, 0, 0);
}

void proofRecordLemma(const uint32_t *levels, int limit, int lit, int lowest) {
  if (writeNoGood(levels, limit, lit)) pushFail(lemma, lemmaLen, lowest, 1);
}
