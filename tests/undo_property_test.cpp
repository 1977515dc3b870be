// Property: whatever the search-form propagation does under a level marker,
// undoRestore puts the whole theory back as it was when the marker was
// pushed. Many seeded theories (random clauses of lengths 1 to 6, chains of
// equivalences as pairs of binary clauses, XOR-style ternary groups), each
// preprocessed, then several nested levels of queued literals and binary
// clauses, undone innermost first and compared with a snapshot per level.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"

// ------------------------------------------------------------- snapshot

struct LitSnap {
  int value, level, numBcls, numncls, num3cls;
  DAG *dagnode, *eqdagnode;
  Lit *eq;
  std::set<const LitCls *> ncls; // lists compared as sets: undo relinks
  std::set<std::tuple<const BinLitCls *, const Lit *, DAG *>> bcls;
  std::vector<std::pair<int, DAG *>> reasons; // partner, its held reason
};

struct ClauseSnap {
  int len;
  uint8_t active;
  DAG *dag;
  std::set<std::pair<const ClsLit *, const Lit *>> lits;
};

struct Snapshot {
  std::vector<LitSnap> lits;
  std::vector<ClauseSnap> clauses;
  std::vector<uint32_t> bits;
  uint64_t slots;              // used slots of the pair table
  std::set<uint64_t> bitSlots; // (literal, partner) of the partner sets
  DAG *top;
  uint8_t flag;
  DAG *left, *right;
};

static Snapshot takeSnapshot() {
  Snapshot s;
  for (int i = 0; i < NLITS; i++) {
    const Lit *L = &THELITS[i];
    LitSnap l;
    l.value = L->value;
    l.level = L->level;
    l.numBcls = L->numBcls;
    l.numncls = L->numncls;
    l.num3cls = L->num3cls;
    l.dagnode = L->dagnode;
    l.eqdagnode = L->eqdagnode;
    l.eq = L->eq;
    for (const LitCls *y = L->nclauses.next; y->next; y = y->next)
      l.ncls.insert(y);
    for (const BinLitCls *h = L->bclauses.next; h->next; h = h->next)
      l.bcls.insert({h, h->lit, h->dag});
    for (int k = 0; k < NLITS; k++) {
      PairSlot *p = k == i ? nullptr : pairFind(pairKey(i, k));
      if (p) l.reasons.push_back({k, (DAG *)p->val});
    }
    s.lits.push_back(l);
  }
  for (int c = 0; c < NCLAUSES; c++) {
    const Clause *C = &THECLAUSES[c];
    ClauseSnap cs{C->len, C->active, C->dag, {}};
    for (const ClsLit *x = C->lits.next; x->next; x = x->next)
      cs.lits.insert({x, x->lit});
    s.clauses.push_back(cs);
  }
  if (bitMatrix)
    s.bits.assign(bitMatrix, bitMatrix + bitMatrixWords((uint64_t)NLITS));
  s.slots = pairCount;
  for (int i = 0; partnerSets && i < NLITS; i++) {
    const PartnerSet *P = &partnerSets[i];
    forEachPartner(
        P, [&s, i](uint32_t b) { s.bitSlots.insert((uint64_t)i << 32 | b); });
  }
  s.top = topDAGStack;
  s.flag = CONTRADICTION.flag;
  s.left = CONTRADICTION.dag.left.dag;
  s.right = CONTRADICTION.dag.right.dag;
  return s;
}

// The first difference of a (after an undo) from b (taken before its marker),
// or "" when they are equal.
static std::string firstDifference(const Snapshot &a, const Snapshot &b) {
  std::ostringstream o;
  for (int i = 0; i < NLITS; i++) {
    const LitSnap &x = a.lits[i], &y = b.lits[i];
    o << "literal " << indexToDimacs(i) << ": ";
    if (x.value != y.value) return o.str() + "value";
    if (x.level != y.level) return o.str() + "level";
    // A merged literal keeps the reason it was last queued with (its value
    // never changes, and nothing reads that reason before it is queued
    // again). Queued anew at a deeper level, its undo record (type 8) puts
    // null back, not the earlier reason: allowed, the one known difference.
    bool staleMerged = x.eq != &THELITS[i] && x.value == 1 && !x.dagnode;
    if (x.dagnode != y.dagnode && !staleMerged) return o.str() + "dagnode";
    if (x.eq != y.eq) return o.str() + "eq";
    if (x.eqdagnode != y.eqdagnode) return o.str() + "eqdagnode";
    if (x.numBcls != y.numBcls) return o.str() + "numBcls";
    if (x.numncls != y.numncls) return o.str() + "numncls";
    if (x.num3cls != y.num3cls) return o.str() + "num3cls";
    if (x.ncls != y.ncls) return o.str() + "nclauses members";
    if (x.bcls != y.bcls) return o.str() + "bclauses members";
    if (x.reasons != y.reasons) return o.str() + "pair table";
    o.str("");
  }
  for (size_t c = 0; c < a.clauses.size(); c++) {
    const ClauseSnap &x = a.clauses[c], &y = b.clauses[c];
    o << "clause " << c << ": ";
    if (x.len != y.len) return o.str() + "len";
    if (x.active != y.active) return o.str() + "active";
    if (x.dag != y.dag) return o.str() + "dag";
    if (x.lits != y.lits) return o.str() + "lits members";
    o.str("");
  }
  if (a.bits != b.bits) return "bit matrix";
  if (a.slots != b.slots) return "pair table slots";
  if (a.bitSlots != b.bitSlots) return "partner sets";
  if (a.top != b.top) return "topDAGStack";
  if (a.flag != b.flag || a.left != b.left || a.right != b.right)
    return "CONTRADICTION";
  return "";
}

// ------------------------------------------------------------ theories

// Random clauses of lengths 2 to 6, a few units, chains of equivalences
// (each link as the pair (-x v y), (x v -y)) and XOR groups over three
// variables (the four ternary clauses of one parity).
static std::string structuredCnf(uint64_t seed) {
  std::mt19937_64 rng(seed);
  int n = 8 + (int)(rng() % 23); // 8 .. 30 variables
  Cnf cnf = randomCnf(seed, n, n + (int)(rng() % (uint64_t)n), 2, 6);
  Cnf units = randomCnf(seed + 1, n, (int)(rng() % 3), 1, 1);
  cnf.insert(cnf.end(), units.begin(), units.end());
  auto var = [&] { return 1 + (int)(rng() % (uint64_t)n); };
  auto sign = [&](int v) { return rng() & 1 ? v : -v; };
  for (int chains = (int)(rng() % 3); chains > 0; chains--) {
    int x = sign(var());
    for (int k = 1 + (int)(rng() % 3); k > 0; k--) {
      int y = sign(var());
      cnf.push_back({-x, y});
      cnf.push_back({x, -y});
      x = y;
    }
  }
  for (int groups = (int)(rng() % 3); groups > 0; groups--) {
    int a = var(), b = var(), c = var();
    int parity = (int)(rng() & 1);
    for (int m = 0; m < 8; m++) { // the clauses ruling out the other parity
      int ones = (m & 1) + (m >> 1 & 1) + (m >> 2 & 1);
      if (ones % 2 == parity) continue;
      cnf.push_back({m & 1 ? -a : a, m & 2 ? -b : b, m & 4 ? -c : c});
    }
  }
  return cnfToText(cnf, n);
}

// A random literal that is active or, when `merged` is set, unassigned but
// perhaps merged into a representative (queued work may name such literals).
static int randomLit(std::mt19937_64 &rng, bool merged) {
  std::vector<int> pick;
  for (int i = 0; i < NLITS; i++)
    if (merged ? THELITS[i].value == 1 : isActiveLit(&THELITS[i]))
      pick.push_back(i);
  if (pick.empty()) return -1;
  return pick[rng() % pick.size()];
}

struct Coverage {
  int levels = 0, conflicts = 0, searched = 0;
  long added = 0, eqs = 0;
};

// One theory: nested levels as DPL makes them (marker, queued facts with
// decision reasons, propagation), then undone innermost first; each undo
// must give back the snapshot taken before its marker. Prints its coverage.
static void runTheory(uint64_t seed) {
  buildTheory(structuredCnf(seed));
  if (CONTRADICTION.flag) return; // refuted by preprocessing: no search
  std::mt19937_64 rng(seed * 7919 + 1);
  DOEQS = rng() % 4 != 0;
  DOHYP = rng() % 4 != 0;
  DOLPB = rng() % 2;
  FINDNEXTFN = (int)(rng() % 6);
  FibSeed((int)(seed % 1000));
  initHeur();
  initDPL();
  initNoGoods();
  Coverage cov;
  long added0 = bclsAdded, eqs0 = eqsfound;
  std::vector<Snapshot> snaps;
  int depth = 1 + (int)(rng() % 4);
  for (int lev = 1; lev <= depth && lev <= NACTIVELITS / 2; lev++) {
    snaps.push_back(takeSnapshot());
    LEVEL = lev;
    pushLevelMarker();
    cov.levels++;
    if (rng() % 3 == 0) findNext(lev); // the heuristic's own trial work
    int first = randomLit(rng, false);
    if (first < 0) break;
    dplLevelToLit[lev] = first;
    pushupstack(first, decisionNode(indexToDimacs(first), lev));
    for (int k = (int)(rng() % 3); k > 0; k--) {
      int l = randomLit(rng, true);
      if (l >= 0) pushupstack(l, decisionNode(indexToDimacs(l), lev));
    }
    if (rng() % 2) {
      int a = randomLit(rng, true), b = randomLit(rng, true);
      if (a >= 0 && b >= 0)
        pushbclsstack(a, b, decisionNode(indexToDimacs(a), lev));
    }
    propagateStacks();
    EXPECT_TRUE(queuesEmpty()) << "level " << lev;
    if (CONTRADICTION.flag) {
      cov.conflicts++;
      break;
    }
    std::string complaints = captureStdout([] {
      EXPECT_EQ(checkLitClauseNums(), 0);
      EXPECT_EQ(checkClauses(), 0);
    });
    EXPECT_EQ(complaints, "") << "level " << lev;
  }
  cov.searched = 1;
  cov.added = bclsAdded - added0;
  cov.eqs = eqsfound - eqs0;
  for (int lev = (int)snaps.size(); lev >= 1; lev--) {
    LEVEL = lev;
    undoRestore();
    EXPECT_EQ(firstDifference(takeSnapshot(), snaps[lev - 1]), "")
        << "after undoing level " << lev;
  }
  printf("coverage %d %d %d %ld %ld\n", cov.searched, cov.levels, cov.conflicts,
         cov.added, cov.eqs);
}

// bitMatrixMax: BITMATRIXMAXLITS in the children (0: the membership bits in
// partner sets).
static void undoProperty(int bitMatrixMax) {
  Coverage total;
  for (uint64_t seed = 1; seed <= 400; seed++) {
    std::string out;
    expectInChild(
        "seed " + std::to_string(seed),
        [&] {
          BITMATRIXMAXLITS = bitMatrixMax;
          runTheory(seed);
        },
        &out);
    size_t at = out.rfind("coverage ");
    if (at == std::string::npos) continue;
    Coverage c;
    sscanf(out.c_str() + at, "coverage %d %d %d %ld %ld", &c.searched,
           &c.levels, &c.conflicts, &c.added, &c.eqs);
    total.searched += c.searched;
    total.levels += c.levels;
    total.conflicts += c.conflicts;
    total.added += c.added;
    total.eqs += c.eqs;
  }
  // The theories must have exercised what the property is about.
  printf("searched %d theories, %d levels, %d conflicts, %ld binary clauses "
         "added, %ld equivalences\n",
         total.searched, total.levels, total.conflicts, total.added, total.eqs);
  EXPECT_GT(total.searched, 200);
  EXPECT_GT(total.conflicts, 20);
  EXPECT_GT(total.added, 100);
  EXPECT_GT(total.eqs, 10);
}

TEST(Undo, PropagationIsUndoneToEveryNestedMarker) { undoProperty(8192); }

TEST(Undo, PropagationIsUndoneWithPartnerSets) { undoProperty(0); }
