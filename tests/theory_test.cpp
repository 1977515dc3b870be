// Theory store: literal numbering, n-ary clause records and their stores, the
// binary clause store in its three forms, the reason DAG with its cursor, and
// the undo trail. Theories are built by hand (makeTheory) so that each test
// controls exactly which records exist; a snapshot of the whole theory, with
// lists sorted, is the oracle for "undo put everything back".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "theory/theory.h"

// ---------------------------------------------------------------- helpers

// Clause record n at its initial values: empty, active, no reason yet.
static void resetClause(int n) {
  Clause *C = &THECLAUSES[n];
  C->num = n;
  C->len = 0;
  C->active = 1;
  C->lits = {&C->litsEnd, nullptr, nullptr, nullptr};
  C->litsEnd = {nullptr, &C->lits, nullptr, nullptr};
  C->dag = &dagTrue;
}

// A theory of nvars variables with every literal at its initial values and
// the tautologies entered; every clause goes into lenNclauses (so the
// ClsLit/LitCls stores are sized from all of them) and those of length 3 or
// more become clauses 0, 1, ... in the given order.
static void makeTheory(int nvars, const Cnf &clauses = {}) {
  NVARS = nvars;
  NLITS = 2 * nvars;
  for (const auto &c : clauses) {
    CLAUSELIST *cl =
        new CLAUSELIST{new int[c.size()], (int)c.size(), 1, nullptr};
    for (size_t i = 0; i < c.size(); i++) cl->lits[i] = indexOf(c[i]);
    int slot = std::min((int)c.size(), 255);
    cl->next = lenNclauses[slot];
    lenNclauses[slot] = cl;
  }
  initBclauseStore(0);
  THELITS = new Lit[NLITS > 0 ? NLITS : 1]();
  for (int i = 0; i < NLITS; i++) {
    Lit *L = &THELITS[i], *N = &THELITS[i ^ 1];
    L->index = i;
    L->eq = L;
    L->value = 1;
    L->dagnode = nullptr;
    L->eqdagnode = &dagTrue;
    L->nclauses = {&L->nclausesEnd, nullptr, nullptr, nullptr};
    L->nclausesEnd = {nullptr, &L->nclauses, nullptr, nullptr};
    L->bclauses = {&L->bclausesEnd, nullptr, N, &N->bclauses, &dagTrue};
    L->bclausesEnd = {nullptr, &L->bclauses, nullptr, nullptr, nullptr};
    L->numBcls = 1;
  }
  int k = 0;
  for (const auto &c : clauses) k += c.size() >= 3;
  THECLAUSES = new Clause[k > 0 ? k : 1]();
  for (int n = 0; n < k; n++) resetClause(n);
  NCLAUSES = 0;
  for (const auto &c : clauses) {
    if (c.size() < 3) continue;
    std::vector<int> lits;
    for (int d : c) lits.push_back(indexOf(d));
    addNaryClause(nullptr, lits.data(), (int)lits.size(), NCLAUSES++);
  }
}

// DIMACS literals of a clause in list order.
static std::vector<int> clauseLits(const Clause *C) {
  std::vector<int> v;
  for (ClsLit *x = C->lits.next; x->next; x = x->next)
    v.push_back(indexToDimacs(x->lit->index));
  return v;
}

// Clause numbers on a literal's nclauses list, in list order.
static std::vector<int> litClauses(const Lit *L) {
  std::vector<int> v;
  for (LitCls *y = L->nclauses.next; y->next; y = y->next)
    v.push_back(y->clause->num);
  return v;
}

// Partners on a literal's bclauses list after the tautology, in list order.
static std::vector<int> partners(const Lit *L) {
  std::vector<int> v;
  for (BinLitCls *h = L->bclauses.next; h->next; h = h->next)
    v.push_back(indexToDimacs(h->lit->index));
  return v;
}

// The pair table check, its summary line swallowed.
static int checkHashTableQuiet() {
  int problems = 0;
  captureStdout([&problems] { problems = checkHashTable(); });
  return problems;
}

// Copies of (a v b) the pair table holds a reason for.
static int copies(int a, int b) {
  return heldReasonCount(indexOf(a), indexOf(b));
}

static int trailSize() { return (int)undoDepth(); }

template <class T> static std::vector<T> sorted(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Everything a search-time change may touch, with each list sorted (undo
// relinks at the front), the pair table's slots sorted by pair, the bit
// matrix word by word, and the DAG cursor and conflict record.
static std::string snapshot() {
  std::ostringstream s;
  for (int i = 0; i < NLITS; i++) {
    Lit *L = &THELITS[i];
    s << "lit " << indexToDimacs(i) << " v" << L->value << " lev" << L->level
      << " eq" << L->eq->index << " eqd" << (void *)L->eqdagnode << " d"
      << (void *)L->dagnode << " nb" << L->numBcls << " nn" << L->numncls
      << " n3" << L->num3cls << "\n  bin";
    std::vector<std::pair<int, void *>> bin;
    for (BinLitCls *h = L->bclauses.next; h->next; h = h->next)
      bin.push_back({h->lit->index, (void *)h->dag});
    for (auto &[p, d] : sorted(bin)) s << " " << p << "/" << d;
    s << "\n  ncls";
    std::vector<std::pair<int, int>> ncls;
    for (LitCls *y = L->nclauses.next; y->next; y = y->next)
      ncls.push_back({y->clause->num, y->clslit->lit->index});
    for (auto &[c, l] : sorted(ncls)) s << " " << c << "/" << l;
    s << "\n  bits";
    for (uint64_t w = 0; bitMatrix && w < (1u << bitRowShift); w++)
      s << " " << std::hex << bitMatrix[((uint64_t)i << bitRowShift) + w];
    s << std::dec << "\n";
  }
  std::vector<std::pair<uint64_t, uintptr_t>> slots;
  for (uint64_t k = 0; k <= pairMask; k++)
    if (pairTable[k].key != PAIR_EMPTY)
      slots.push_back({pairTable[k].key, pairTable[k].val});
  s << "pairs" << std::hex;
  for (auto &[k, v] : sorted(slots)) s << " " << k << "/" << v;
  s << std::dec << "\nsets";
  for (int i = 0; partnerSets && i < NLITS; i++) {
    std::vector<uint32_t> set;
    const PartnerSet *P = &partnerSets[i];
    forEachPartner(P, [&set](uint32_t b) { set.push_back(b); });
    s << " [" << P->count << ":";
    for (uint32_t b : sorted(set)) s << " " << b;
    s << "]";
  }
  s << "\n";
  for (int n = 0; n < NCLAUSES; n++) {
    Clause *C = &THECLAUSES[n];
    s << "cls " << n << " len" << C->len << " act" << (int)C->active << " dag"
      << (void *)C->dag << " lits";
    for (int d : sorted(clauseLits(C))) s << " " << d;
    s << "\n";
  }
  s << "top " << (void *)topDAGStack << " flag" << (int)CONTRADICTION.flag
    << " " << (void *)CONTRADICTION.dag.left.dag << " "
    << (void *)CONTRADICTION.dag.right.dag << "\n";
  return s.str();
}

// The cross-links and counters agree, the binary forms agree (list entry <=>
// bit <=> one reason held, the tautologies' reasons implied), and every list is
// properly doubly linked. Meant for theories without duplicate clauses and
// without inactive literals.
static void expectConsistent() {
  for (int i = 0; i < NLITS; i++) {
    SCOPED_TRACE("literal " + std::to_string(indexToDimacs(i)));
    Lit *L = &THELITS[i];
    std::vector<int> onList;
    int nb = 0;
    for (BinLitCls *h = &L->bclauses; h->next; h = h->next, nb++) {
      ASSERT_EQ(h->next->prev, h);
      EXPECT_EQ(h->twin->lit, L);
      EXPECT_EQ(h->twin->twin, h);
      EXPECT_EQ(findBclauseDAG(i, h->lit->index), h->dag);
      onList.push_back(h->lit->index);
    }
    EXPECT_EQ(L->numBcls, nb);
    for (int k = 0; k < NLITS; k++) {
      bool listed = std::count(onList.begin(), onList.end(), k) > 0;
      EXPECT_EQ(haveBclause(i, k), listed) << "partner " << k;
      int held = heldReasonCount(i, k) + ((i ^ k) == 1);
      EXPECT_EQ(held, listed ? 1 : 0) << "partner " << k;
    }
    int nn = 0, n3 = 0;
    for (LitCls *y = &L->nclauses; y->next; y = y->next) {
      ASSERT_EQ(y->next->prev, y);
      if (y == &L->nclauses) continue;
      EXPECT_EQ(y->clslit->lit, L);
      EXPECT_EQ(y->clslit->litcls, y);
      nn++;
      n3 += y->clause->len == 3;
    }
    EXPECT_EQ(L->numncls, nn);
    EXPECT_EQ(L->num3cls, n3);
  }
  for (int n = 0; n < NCLAUSES; n++) {
    Clause *C = &THECLAUSES[n];
    int len = 0;
    for (ClsLit *x = &C->lits; x->next; x = x->next) {
      ASSERT_EQ(x->next->prev, x);
      if (x == &C->lits) continue;
      EXPECT_EQ(x->litcls->clause, C);
      EXPECT_EQ(x->litcls->clslit, x);
      len++;
    }
    EXPECT_EQ(C->len, len) << "clause " << n;
  }
  int problems = 0;
  std::string out =
      captureStdout([&] { problems = checkLitClauseNums() + checkClauses(); });
  EXPECT_EQ(problems, 0) << out;
}

// Panics print to standard output; the death test reads standard error.
static void expectPanic(const std::function<void()> &fn, const char *msg) {
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(2, 1);
        fn();
      },
      testing::ExitedWithCode(1), msg);
}

// ------------------------------------------------------------------ Lits

TEST(Lits, NumbersLiteralsBothWays) {
  struct Case {
    int dimacs, index;
  };
  static const Case kCases[] = {{1, 1}, {-1, 0}, {3, 5},     {-3, 4},
                                {2, 3}, {-2, 2}, {300, 599}, {-300, 598}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.dimacs);
    EXPECT_EQ(dimacsToIndex(c.dimacs), c.index);
    EXPECT_EQ(indexToDimacs(c.index), c.dimacs);
    EXPECT_EQ(indexToDimacs(c.index ^ 1), -c.dimacs);
  }
  makeTheory(3);
  for (int i = 0; i < NLITS; i++) {
    SCOPED_TRACE(i);
    Lit *L = &THELITS[i];
    EXPECT_EQ(neg(L), &THELITS[i ^ 1]);
    EXPECT_EQ(neg(neg(L)), L);
    // a literal in no clause
    EXPECT_EQ(L->numBcls, 1);
    EXPECT_EQ(L->numncls, 0);
    EXPECT_EQ(L->num3cls, 0);
    EXPECT_EQ(L->bclauses.twin, &THELITS[i ^ 1].bclauses);
    EXPECT_TRUE(isActiveLit(L));
  }
  expectConsistent();
}

TEST(Lits, FindEqRootFollowsChains) {
  makeTheory(4);
  EXPECT_EQ(findEqRoot(litOf(1)), litOf(1));
  litOf(1)->eq = litOf(2);
  litOf(2)->eq = litOf(-3);
  litOf(-3)->eq = litOf(4);
  EXPECT_EQ(findEqRoot(litOf(1)), litOf(4));
  EXPECT_EQ(findEqRoot(litOf(-3)), litOf(4));
  EXPECT_EQ(findEqRoot(litOf(4)), litOf(4));
  EXPECT_FALSE(isActiveLit(litOf(1)));
  litOf(4)->value = 2;
  EXPECT_FALSE(isActiveLit(litOf(4)));
}

TEST(Lits, AddNaryClauseKeepsInputOrderAndCounts) {
  makeTheory(5, {{1, -2, 3}, {1, 4, -5, 2}, {-2, 5, 4}});
  EXPECT_EQ(THECLAUSES[0].len, 3);
  EXPECT_EQ(clauseLits(&THECLAUSES[0]), (std::vector<int>{1, -2, 3}));
  EXPECT_EQ(clauseLits(&THECLAUSES[1]), (std::vector<int>{1, 4, -5, 2}));
  // newest clause first on a literal's list
  EXPECT_EQ(litClauses(litOf(1)), (std::vector<int>{1, 0}));
  EXPECT_EQ(litClauses(litOf(-2)), (std::vector<int>{2, 0}));
  EXPECT_EQ(litClauses(litOf(4)), (std::vector<int>{2, 1}));
  struct Count {
    int dimacs, numncls, num3cls;
  };
  static const Count kCounts[] = {{1, 2, 1}, {-2, 2, 2}, {3, 1, 1},
                                  {4, 2, 1}, {-5, 1, 0}, {2, 1, 0},
                                  {5, 1, 1}, {-1, 0, 0}, {-4, 0, 0}};
  for (const Count &c : kCounts) {
    SCOPED_TRACE(c.dimacs);
    EXPECT_EQ(litOf(c.dimacs)->numncls, c.numncls);
    EXPECT_EQ(litOf(c.dimacs)->num3cls, c.num3cls);
  }
  expectConsistent();
}

// The stores hold one record per input literal occurrence, units and binary
// clauses included, though only clauses of length 3 or more take records.
TEST(Lits, StoresAreSizedFromEveryInputClause) {
  EXPECT_EQ(numclslits, -1);
  EXPECT_EQ(numlitcls, -1);
  makeTheory(3, {{1}, {-1, 2}, {1, 2, 3}});
  EXPECT_EQ(numclslits, 3); // 6 made, 3 taken
  EXPECT_EQ(numlitcls, 3);
  MakeClsLitStore();
  MakeLitClsStore();
  EXPECT_EQ(numclslits, 6);
  EXPECT_EQ(numlitcls, 6);
}

TEST(Lits, StoresPanicWhenExhaustedOrOversized) {
  // Only the ternary clause counts: a second one finds the stores empty.
  expectPanic(
      [&] {
        makeTheory(3, {{1, 2, 3}});
        THECLAUSES = new Clause[2]();
        resetClause(1);
        int lits[3] = {0, 2, 4};
        addNaryClause(nullptr, lits, 3, 1);
      },
      "FATAL ERROR: Ran out of ClsLit Structures\\.\\.\\.this shouldn't "
      "happen!");
  // A ClsLit block made for 4 occurrences and a LitCls block for 3.
  expectPanic(
      [&] {
        makeTheory(4, {{1, 2, 3, 4}}); // both stores used up
        THECLAUSES = new Clause[2]();
        resetClause(1);
        MakeClsLitStore();
        lenNclauses[4]->len = 3;
        MakeLitClsStore();
        int lits[4] = {0, 2, 4, 6};
        addNaryClause(nullptr, lits, 4, 1);
      },
      "FATAL ERROR: Error, ran out of LitCls Structures\\.\\.\\.this "
      "shouldn't happen!");
  // More occurrences than an int counts: refused before allocating.
  CLAUSELIST a{nullptr, INT_MAX / 2 + 1, 1, nullptr};
  CLAUSELIST b{nullptr, INT_MAX / 2 + 1, 1, &a};
  lenNclauses[255] = &b;
  expectPanic(MakeClsLitStore, "FATAL ERROR: Memory Allocation Failure #16");
  expectPanic(MakeLitClsStore, "FATAL ERROR: Memory Allocation Failure #26");
  lenNclauses[255] = nullptr;
}

// --------------------------------------------------------------- Bclause

// The pair read gives exactly the two single reads, for every literal pair of
// 40 variables (rows crossing word boundaries, z and x equal, complementary
// or either side of each other) over a random matrix.
TEST(Bclause, PairReadMatchesTwoSingleReads) {
  makeTheory(40);
  std::mt19937 rng(7);
  for (int a = 0; a < NLITS; a++)
    for (int b = 0; b <= a; b++)
      if (rng() % 3 == 0) setBclauseBit(a, b);
  for (int z = 0; z < NLITS; z++)
    for (int x = 0; x < NLITS; x++) {
      unsigned want =
          (haveBclause(z, x) ? 1u : 0u) | (haveBclause(z, x ^ 1) ? 2u : 0u);
      ASSERT_EQ(haveBclausePair(z, &THELITS[x]), want)
          << "z=" << z << " x=" << x;
    }
}

TEST(Bclause, AddThenUndoRestoresEverything) {
  makeTheory(3, {{1, 2, 3}});
  DAG *d = decisionNode(1, 1);
  pushLevelMarker();
  std::string before = snapshot();
  long added = bclsAdded;
  addBclause(litOf(1), litOf(-2), d);
  EXPECT_TRUE(haveBclause(indexOf(1), indexOf(-2)));
  EXPECT_TRUE(haveBclause(indexOf(-2), indexOf(1)));
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(-2)), d);
  EXPECT_EQ(findBclauseDAG(indexOf(-2), indexOf(1)), d);
  EXPECT_EQ(litOf(1)->numBcls, 2);
  EXPECT_EQ(litOf(-2)->numBcls, 2);
  EXPECT_EQ(partners(litOf(1)), std::vector<int>{-2});
  EXPECT_EQ(partners(litOf(-2)), std::vector<int>{1});
  EXPECT_EQ(bclsAdded, added + 1);
  ASSERT_EQ(undoRecord(0)->type, 2);
  PairofBinLitCls *p = (PairofBinLitCls *)undoRecord(0)->ptr;
  EXPECT_EQ(p->half1.lit, litOf(-2));
  EXPECT_EQ(p->half2.lit, litOf(1));
  EXPECT_EQ(undoRecord(1)->type, 0); // nothing else was recorded
  expectConsistent();

  undoRestore();
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(haveBclause(indexOf(1), indexOf(-2)));
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(-2)), nullptr);
  EXPECT_EQ(findBclauseDAG(indexOf(-2), indexOf(1)), nullptr);
  EXPECT_EQ(ppbclalloc, p); // the pair is the next one handed out
  EXPECT_EQ(p->half1.prev, nullptr);
  EXPECT_EQ(trailSize(), 0);
  expectConsistent();
  // A fresh clause gets the same pair back, halves still twinned.
  addBclauseNoUndo(litOf(2), litOf(3));
  EXPECT_EQ(litOf(2)->bclauses.next, &p->half1);
  EXPECT_EQ(p->half1.twin, &p->half2);
  EXPECT_EQ(p->half2.twin, &p->half1);
  EXPECT_EQ(findBclauseDAG(indexOf(3), indexOf(2)), &dagTrue);
  expectConsistent();
}

// The same add and undo with the membership bits in partner sets: the
// clause takes one reason slot and a place in both literals' sets, the undo
// frees them, the tautologies take none, and neither does the clause of
// preprocessing (1 v 2), whose reason dagTrue is implied.
TEST(Bclause, AddThenUndoInPartnerSetMode) {
  BITMATRIXMAXLITS = 0;
  makeTheory(3, {{1, 2, 3}});
  ASSERT_EQ(bitMatrix, nullptr);
  EXPECT_EQ(pairCount, 0u);
  EXPECT_EQ(partnerSets[indexOf(1)].count, 0u);
  addBclauseNoUndo(litOf(1), litOf(2));
  EXPECT_EQ(pairCount, 0u);
  EXPECT_EQ(findBclauseDAG(indexOf(2), indexOf(1)), &dagTrue);
  DAG *d = decisionNode(1, 1);
  pushLevelMarker();
  std::string before = snapshot();
  addBclause(litOf(1), litOf(-2), d);
  EXPECT_EQ(pairCount, 1u);
  EXPECT_EQ(partnerSets[indexOf(1)].count, 2u);
  EXPECT_EQ(partnerSets[indexOf(-2)].count, 1u);
  EXPECT_TRUE(haveBclause(indexOf(2), indexOf(1)));
  EXPECT_FALSE(haveBclause(indexOf(-1), indexOf(2)));
  EXPECT_TRUE(haveBclause(indexOf(-2), indexOf(1)));
  EXPECT_EQ(findBclauseDAG(indexOf(-2), indexOf(1)), d);
  EXPECT_FALSE(haveBclause(indexOf(1), indexOf(1))); // a literal with itself
  expectConsistent();
  undoRestore();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(pairCount, 0u);
  EXPECT_EQ(partnerSets[indexOf(1)].count, 1u);
  EXPECT_EQ(partnerSets[indexOf(-2)].count, 0u);
  EXPECT_FALSE(haveBclause(indexOf(1), indexOf(-2)));
  EXPECT_TRUE(haveBclause(indexOf(1), indexOf(2)));
  expectConsistent();
}

// Pairs (1, k) chosen so that all land on one home slot: a probe run. Taking
// one out of the middle shifts the later ones back, so each stays found, and
// the table grows at half full with every pair still found. The clauses of
// preprocessing are given slots here (by default their reason takes none).
static void probeRunsSurviveRemovalAndGrowth(int mode) {
  {
    BITMATRIXMAXLITS = mode;
    IMPLIEDTRUEREASONS = 0;
    makeTheory(2000);
    uint64_t home = pairHome(pairKey(indexOf(1), 2));
    std::vector<int> run = {2}; // literal indices
    for (int k = 3; k < NLITS && run.size() < 4; k++)
      if (pairHome(pairKey(indexOf(1), k)) == home) run.push_back(k);
    ASSERT_EQ(run.size(), 4u);
    Lit *X = litOf(1);
    addBclauseNoUndo(X, &THELITS[run[0]]);
    pushLevelMarker();
    DAG *d = decisionNode(1, 1);
    addBclause(X, &THELITS[run[1]], d);
    addBclauseNoUndo(&THELITS[run[2]], X); // not on the trail: survives
    EXPECT_EQ(findBclauseDAG(indexOf(1), run[1]), d);
    undoRestore();
    EXPECT_EQ(findBclauseDAG(indexOf(1), run[1]), nullptr);
    EXPECT_EQ(findBclauseDAG(indexOf(1), run[0]), &dagTrue);
    EXPECT_EQ(findBclauseDAG(run[2], indexOf(1)), &dagTrue);
    EXPECT_EQ(checkHashTableQuiet(), 0);
    addBclauseNoUndo(X, &THELITS[run[3]]);
    EXPECT_EQ(findBclauseDAG(indexOf(1), run[3]), &dagTrue);
    // Growth: far more clauses than the first table holds at half full.
    uint64_t slots = pairMask + 1;
    for (int v = 2; v <= 2000; v++) addBclauseNoUndo(litOf(-1), litOf(v));
    EXPECT_GT(pairMask + 1, slots);
    EXPECT_LE(2 * pairCount, pairMask + 1);
    for (int v = 2; v <= 2000; v++)
      ASSERT_EQ(findBclauseDAG(indexOf(v), indexOf(-1)), &dagTrue) << v;
    EXPECT_EQ(checkHashTableQuiet(), 0);
    expectConsistent();
    IMPLIEDTRUEREASONS = 1;
  }
}

TEST(Bclause, ProbeRunsSurviveRemovalAndGrowth) {
  probeRunsSurviveRemovalAndGrowth(8192);
}

TEST(Bclause, ProbeRunsSurviveRemovalAndGrowthWithPartnerSets) {
  probeRunsSurviveRemovalAndGrowth(0);
}

static void tautologyReasonIsDagTrue(int mode) {
  {
    BITMATRIXMAXLITS = mode;
    makeTheory(300);
    for (int i = 0; i < NLITS; i++) {
      ASSERT_TRUE(haveBclause(i, i ^ 1)) << i;
      ASSERT_EQ(findBclauseDAG(i, i ^ 1), &dagTrue) << i;
    }
    EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(2)), nullptr);
    EXPECT_EQ(pairCount, 0u); // no slot for a tautology
    for (int i = 0; partnerSets && i < NLITS; i++)
      ASSERT_EQ(partnerSets[i].count, 0u);
  }
}

// After a stop request the table runs up to three quarters full instead of
// taking the time of a growth (the run ends at the next test of the flag;
// the growth of a table of a gigabyte held it for a second); past that it
// grows as ever. Every pair stays found.
TEST(Bclause, StopRequestDefersTableGrowth) {
  BITMATRIXMAXLITS = 0;
  IMPLIEDTRUEREASONS = 0; // every clause takes a slot
  makeTheory(3000);
  const uint64_t slots = pairMask + 1;
  int v = 2;
  while (2 * (pairCount + 1) <= slots) addBclauseNoUndo(litOf(-1), litOf(v++));
  STOP_REQUESTED = 1;
  while (4 * (pairCount + 1) <= 3 * slots)
    addBclauseNoUndo(litOf(-1), litOf(v++));
  EXPECT_EQ(pairMask + 1, slots);
  addBclauseNoUndo(litOf(-1), litOf(v++));
  EXPECT_EQ(pairMask + 1, 2 * slots);
  for (int w = 2; w < v; w++)
    ASSERT_EQ(findBclauseDAG(indexOf(w), indexOf(-1)), &dagTrue) << w;
  EXPECT_EQ(checkHashTableQuiet(), 0);
  expectConsistent();
  STOP_REQUESTED = 0;
  IMPLIEDTRUEREASONS = 1;
}

TEST(Bclause, TautologyReasonIsDagTrue) {
  tautologyReasonIsDagTrue(8192);
  // Row 599 (literal 300) has its bit 598 (literal -300) in word 18.
  EXPECT_EQ(bitMatrix[(599u << bitRowShift) + 18], 1u << (598 & 31));
}

TEST(Bclause, TautologyReasonIsDagTrueWithPartnerSets) {
  tautologyReasonIsDagTrue(0);
  EXPECT_EQ(bitMatrix, nullptr);
}

TEST(Bclause, ReportsDuplicatesAndPureReasons) {
  makeTheory(258);
  DAG pure = {};
  pure.type = DAG_PURE;
  pure.left.lit = indexOf(1);
  DAG *d = decisionNode(1, 1);
  std::string redundant = "Marking redundant clause!\n";
  struct Step {
    const char *name;
    std::function<void()> add;
    std::string printed;
  };
  const Step kSteps[] = {
      {"first copy", [&] { addBclause(litOf(1), litOf(2), d); }, ""},
      {"second copy: bit and held reason",
       [&] { addBclause(litOf(1), litOf(2), d); }, redundant + redundant},
      {"second copy, preprocessing form",
       [&] { addBclauseNoUndo(litOf(2), litOf(1)); }, redundant + redundant},
      {"pure reason", [&] { addBclause(litOf(1), litOf(3), &pure); },
       "Pure forcing binary clause!\n"},
      // Any further copy: one report for the bit, one for the held reason.
      {"first of (1, 258)", [&] { addBclauseNoUndo(litOf(1), litOf(258)); },
       ""},
      {"second of (1, 258)", [&] { addBclauseNoUndo(litOf(1), litOf(258)); },
       redundant + redundant},
      {"third of (1, 258)", [&] { addBclauseNoUndo(litOf(258), litOf(1)); },
       redundant + redundant},
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(captureStdout(s.add), s.printed);
  }
  EXPECT_EQ(partners(litOf(2)), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(litOf(1)->numBcls, 1 + 3 + 1 + 3);
  EXPECT_EQ(bclsAdded, 7);
  EXPECT_EQ(copies(1, 2), 3);
  EXPECT_EQ(copies(258, 1), 3);
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(2)),
            d); // the oldest copy's reason
}

// Undoing one copy of a duplicated clause clears the single bit although the
// other copy is still listed and its reason held; the undo drops the oldest
// reason, and a new copy's reason goes behind the one left.
TEST(Bclause, UndoOfADuplicateClearsTheBit) {
  makeTheory(3);
  addBclauseNoUndo(litOf(1), litOf(2));
  pushLevelMarker();
  DAG *first = decisionNode(1, 1);
  captureStdout([first] { addBclause(litOf(1), litOf(2), first); });
  undoRestore();
  EXPECT_FALSE(haveBclause(indexOf(1), indexOf(2)));
  EXPECT_EQ(partners(litOf(1)), std::vector<int>{2});
  EXPECT_EQ(copies(1, 2), 1);
  EXPECT_EQ(copies(2, 1), 1);
  EXPECT_EQ(litOf(1)->numBcls, 2);
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(2)), nullptr);
  DAG *d = decisionNode(2, 1);
  // bit clear, reason held: the report names the reason only
  EXPECT_EQ(captureStdout([d] { addBclause(litOf(2), litOf(1), d); }),
            "Marking redundant clause!\n");
  EXPECT_EQ(copies(1, 2), 2);
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(2)),
            first); // the copy left behind
}

// A clause whose reason is dagTrue takes no slot, whether preprocessing or
// the search stored it: its set bit stands for its reason, which counts as
// one copy. A duplicate stored over it gives the
// implied reason its slot first, so the reports, the reason found and the undo
// are those of two held copies: oldest first.
static void impliedReasonTakesNoSlot(int mode) {
  int bound = BITMATRIXMAXLITS;
  BITMATRIXMAXLITS = mode;
  makeTheory(3);
  addBclauseNoUndo(litOf(1), litOf(2));
  EXPECT_EQ(pairCount, 0u);
  EXPECT_EQ(findBclauseDAG(indexOf(2), indexOf(1)), &dagTrue);
  EXPECT_EQ(copies(1, 2), 1);
  EXPECT_EQ(copies(1, 3), 0);
  expectConsistent();
  pushLevelMarker();
  addBclause(litOf(-1), litOf(3), &dagTrue);
  EXPECT_EQ(pairCount, 0u);
  EXPECT_EQ(findBclauseDAG(indexOf(3), indexOf(-1)), &dagTrue);
  EXPECT_EQ(copies(-1, 3), 1);
  expectConsistent();
  undoRestore();
  EXPECT_EQ(pairCount, 0u);
  EXPECT_FALSE(haveBclause(indexOf(-1), indexOf(3)));
  EXPECT_EQ(findBclauseDAG(indexOf(-1), indexOf(3)), nullptr);
  EXPECT_EQ(copies(-1, 3), 0);
  pushLevelMarker();
  DAG *d = decisionNode(2, 1);
  EXPECT_EQ(captureStdout([d] { addBclause(litOf(2), litOf(1), d); }),
            "Marking redundant clause!\nMarking redundant clause!\n");
  EXPECT_EQ(pairCount, 1u);
  EXPECT_EQ(copies(1, 2), 2);
  EXPECT_EQ(findBclauseDAG(indexOf(1), indexOf(2)), &dagTrue); // the older copy
  undoRestore(); // drops the oldest reason: dagTrue's
  EXPECT_FALSE(haveBclause(indexOf(1), indexOf(2)));
  EXPECT_EQ(copies(1, 2), 1);
  setBclauseBit(indexOf(1), indexOf(2)); // to read the reason left
  EXPECT_EQ(findBclauseDAG(indexOf(2), indexOf(1)), d);
  BITMATRIXMAXLITS = bound;
}

TEST(Bclause, ImpliedReasonTakesNoSlot) { impliedReasonTakesNoSlot(8192); }

TEST(Bclause, ImpliedReasonTakesNoSlotWithPartnerSets) {
  impliedReasonTakesNoSlot(0);
}

// Names of the reasons the two tests below store; "?" for any other.
static std::map<const DAG *, std::string> reasonName;
static std::string nameOf(const DAG *d) {
  return reasonName.count(d) ? reasonName[d] : std::string("?");
}
static void nameReasons(const std::vector<DAG *> &ds) {
  reasonName = {{nullptr, "-"}, {&dagTrue, "T"}};
  for (size_t k = 0; k < ds.size(); k++)
    reasonName[ds[k]] = "d" + std::to_string(k + 1);
}
// The reason found and the copies counted for every pair of distinct
// variables.
static std::string reasons() {
  std::string s;
  for (int i = 0; i < NLITS; i++)
    for (int k = i + 1; k < NLITS; k++)
      if ((i ^ k) != 1)
        s += nameOf(findBclauseDAG(k, i)) +
             std::to_string(heldReasonCount(i, k)) + " ";
  return s + "\n";
}
// The pair table's used slots, sorted: key, reason and flags.
static std::string slots() {
  std::vector<std::string> v;
  for (uint64_t k = 0; k <= pairMask; k++) {
    const PairSlot &t = pairTable[k];
    if (t.key != PAIR_EMPTY)
      v.push_back(std::to_string(t.key) + "/" +
                  nameOf((const DAG *)(t.val & ~PAIR_FLAGS)) +
                  std::to_string(t.val & PAIR_FLAGS));
  }
  std::string s = "slots";
  for (const std::string &e : sorted(v)) s += " " + e;
  return s + "\n";
}

// The theory both tests start from, at a search level: (1 v 2) of
// preprocessing; (-1 v 3) with reason d1, seen through 3's list alone (it
// leaves -1's list, the shorter one, as a walk over 3's list does it);
// (3 v 4) resting on nothing; (-2 v -4) with reason d2. Returns the reasons
// d1 .. dN, named for reasons() and slots().
static std::vector<DAG *> storeWithOneHalfHidden(int nvars, int nreasons) {
  makeTheory(nvars);
  addBclauseNoUndo(litOf(1), litOf(2));
  pushLevelMarker();
  std::vector<DAG *> d;
  for (int k = 1; k <= nreasons; k++) d.push_back(decisionNode(k, 1));
  nameReasons(d);
  addBclause(litOf(-1), litOf(3), d[0]);
  addBclause(litOf(3), litOf(4), &dagTrue);
  addBclause(litOf(-2), litOf(-4), d[1]);
  BinLitCls *h = litOf(-1)->bclauses.next;
  while (h->next && h->lit != litOf(3)) h = h->next;
  EXPECT_EQ(h->lit, litOf(3));
  pushUndo(UNDO_BCLS_HIDE, h);
  hideBclauseHalf(h, litOf(-1));
  EXPECT_LT(litOf(-1)->numBcls, litOf(3)->numBcls);
  return d;
}

// What the store answers now and after undoing the two open levels.
static std::string thenUndoTwoLevels() {
  std::string s = reasons() + slots();
  undoRestore();
  s += reasons() + slots();
  undoRestore();
  return s + reasons() + slots();
}

// The transcript of a scenario with the bit matrix (the table filled on
// first use), checked against the one with partner sets (kept from the
// start); every reason met is one the scenario named.
static std::string sameAsKeptTable(std::string (*scenario)()) {
  int bound = BITMATRIXMAXLITS;
  BITMATRIXMAXLITS = 8192;
  std::string lazy = scenario();
  BITMATRIXMAXLITS = 0;
  EXPECT_EQ(lazy, scenario());
  BITMATRIXMAXLITS = bound;
  EXPECT_EQ(lazy.find('?'), std::string::npos) << lazy;
  return lazy;
}

// With the bit matrix the pair table is not kept until a pair is stored
// twice; the first duplicate fills it from the lists. From then on it holds
// exactly what a table kept from the start holds (partner sets keep theirs
// from the start): the same slots, and at every step the same reason found
// and the same copies counted for every pair (one clause seen through one
// half only, one resting on nothing), through both undos.
static std::string tableFilledAtFirstDuplicate() {
  std::vector<DAG *> d = storeWithOneHalfHidden(5, 3);
  DAG *d1 = d[0], *d2 = d[1], *d3 = d[2];
  addBclause(litOf(5), litOf(-3), d2);
  std::string out = reasons();
  if (bitMatrix) {
    EXPECT_FALSE(pairTableLive);
    EXPECT_EQ(pairCount, 0u);
  }
  pushLevelMarker();
  out += captureStdout([d3] { addBclause(litOf(-4), litOf(-2), d3); });
  EXPECT_TRUE(pairTableLive);
  out += captureStdout([d1] { addBclause(litOf(4), litOf(3), d1); });
  return out + thenUndoTwoLevels();
}

TEST(Bclause, TableFilledAtFirstDuplicateIsTheKeptOne) {
  std::string lazy = sameAsKeptTable(tableFilledAtFirstDuplicate);
  EXPECT_NE(lazy.find("d2"), std::string::npos) << lazy;
}

// A lookahead mark whose reason is null keeps it in the pair table, so with
// the bit matrix it makes the table live without any duplicate, while other
// marks are alive and a stored clause is seen through one half only. From
// then on the store answers as one that kept its table from the start:
// through the marks, their unmarking, a clause stored on the live table and
// the undo of every level.
static std::string tableFilledForANullMark() {
  std::vector<DAG *> d = storeWithOneHalfHidden(6, 4);
  DAG *d3 = d[2], *d4 = d[3];
  std::string out = captureStdout([d3] {
    markBclause(litOf(1), litOf(-3), d3);
    markBclause(litOf(5), litOf(6), nullptr);
    markBclause(litOf(-5), litOf(2), d3);
  });
  EXPECT_EQ(pairTableLive, true);
  out += reasons() + slots();
  unmarkBclauses();
  out += reasons() + slots();
  pushLevelMarker();
  out += captureStdout([d4] {
    addBclause(litOf(4), litOf(5), d4);
    addBclause(litOf(-3), litOf(6), &dagTrue);
  });
  return out + thenUndoTwoLevels();
}

TEST(Bclause, TableFilledForANullMarkIsTheKeptOne) {
  std::string lazy = sameAsKeptTable(tableFilledForANullMark);
  EXPECT_EQ(lazy.find("Marking"), std::string::npos) << lazy;
  EXPECT_NE(lazy.find("d1"), std::string::npos) << lazy;
}

TEST(Bclause, FindPanicsWhenTheFormsDisagree) {
  makeTheory(3);
  setBclauseBit(indexOf(1), indexOf(3));
  expectPanic([] { findBclauseDAG(indexOf(1), indexOf(3)); },
              "FATAL ERROR: Bclause in bitvector but not in hash table");
  expectPanic([] { findBclauseDAG(indexOf(3), indexOf(1)); },
              "FATAL ERROR: Bclause in bitvector but not in hash table");
}

// A problem without variables still gets pools that hand out records: pair
// chunks do not depend on the literal count (1024 pairs, then doubling), and
// the DAG chunk of a zero count is one node.
TEST(Bclause, PoolsOfAProblemWithoutVariables) {
  makeTheory(0);
  auto chunkLength = [] {
    int n = 0;
    for (BinLitCls *h = &ppbclalloc->half1; h; h = h->next) n++;
    return n;
  };
  MakePairofBinLitClsStore();
  EXPECT_EQ(chunkLength(), 1024);
  MakePairofBinLitClsStore(); // goes in front of the first
  EXPECT_EQ(chunkLength(), 1024 + 2048);
  DAG *a = newDAGNode(), *b = newDAGNode(), *c = newDAGNode();
  EXPECT_TRUE(a != b && b != c && a != c);
  for (int i = 0; i < 5; i++) pushLevelMarker();
  EXPECT_EQ(trailSize(), 20);
  for (int i = 0; i < 5; i++) undoRestore();
  EXPECT_EQ(topDAGStack, c->next);
}

// The matrix exists only up to BITMATRIXMAXLITS literals, in rows of a power
// of two words; above it the bits go to the pair table and nothing is sized
// by the square of the literal count.
TEST(Bclause, BitMatrixOnlyForSmallProblems) {
  EXPECT_EQ(bitMatrixWords(0), 0u);
  EXPECT_EQ(bitMatrixWords(32), 32u);
  EXPECT_EQ(bitMatrixWords(33), 66u);
  EXPECT_EQ(bitMatrixWords(500), 500u * 16);
  EXPECT_EQ(bitMatrixWords(8192), 8192u * 256);
  EXPECT_EQ(bitMatrixWords(8193), 0u);
  EXPECT_EQ(bitMatrixWords((uint64_t)INT_MAX), 0u);
  EXPECT_EQ(tableSlots(0), 1024u);
  EXPECT_EQ(tableSlots(1000), 4096u);
  BITMATRIXMAXLITS = 6;
  makeTheory(4);
  EXPECT_EQ(bitMatrix, nullptr);
  ASSERT_NE(partnerSets, nullptr);
  EXPECT_TRUE(haveBclause(indexOf(4), indexOf(-4)));
  EXPECT_FALSE(haveBclause(indexOf(4), indexOf(4)));
}

// ------------------------------------------------------------------- Dag

TEST(Dag, AndDagRules) {
  NLITS = 4;
  DAG *x = decisionNode(1, 1), *y = decisionNode(2, 2);
  DAG *top = topDAGStack;
  struct Case {
    const char *name;
    DAG *a, *b, *result;
  };
  const Case kCases[] = {{"true and true", &dagTrue, &dagTrue, &dagTrue},
                         {"true and x", &dagTrue, x, x},
                         {"x and true", x, &dagTrue, x},
                         {"x and x", x, x, x},
                         {"null and null", nullptr, nullptr, nullptr}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(andDAG(c.a, c.b), c.result);
    EXPECT_EQ(topDAGStack, top); // no node taken
  }
  DAG *xy = andDAG(x, y), *yx = andDAG(y, x);
  ASSERT_NE(xy, yx);
  EXPECT_EQ(xy->type, 0);
  EXPECT_EQ(xy->mark, 0);
  EXPECT_EQ(xy->left.dag, x);
  EXPECT_EQ(xy->right.dag, y);
  EXPECT_EQ(yx->left.dag, y);
  EXPECT_EQ(yx->right.dag, x);
  DAG *xn = andDAG(x, nullptr);
  EXPECT_EQ(xn->left.dag, x);
  EXPECT_EQ(xn->right.dag, nullptr);
  EXPECT_EQ(andDAG(xy, xy), xy);
}

// Chunks of DAGALLOCFACTOR * NLITS nodes (the factor doubling) are handed
// out in array order, but join the chain a batch at a time as the cursor
// reaches its end, so the chain never runs more than a batch ahead of the
// nodes used: a chunk's untouched memory stays untouched.
TEST(Dag, ChainGrowsInDoublingChunksLinkedAsUsed) {
  NLITS = 100;
  auto chainLength = [] {
    int n = 0;
    for (DAG *d = &DAGStack; d; d = d->next) n++;
    return n;
  };
  EXPECT_EQ(topDAGStack, &DAGStack);
  EXPECT_EQ(newDAGNode(), &DAGStack); // the first node handed out
  EXPECT_EQ(chainLength(), 1 + 3200); // a chunk smaller than a batch
  EXPECT_EQ(DAGALLOCFACTOR, 64);
  DAG *first = newDAGNode();
  for (int i = 1; i < 3199; i++) ASSERT_EQ(newDAGNode(), first + i);
  ASSERT_EQ(topDAGStack->next, nullptr);
  EXPECT_EQ(topDAGStack, first + 3199);
  // The top node is last in the chain: grow first, then hand it out.
  EXPECT_EQ(newDAGNode(), first + 3199);
  EXPECT_EQ(chainLength(), 1 + 3200 + (int)DAGLINKBATCH);
  EXPECT_EQ(DAGALLOCFACTOR, 128);
  EXPECT_EQ(topDAGStack->type, 0);
  EXPECT_EQ(topDAGStack->left.dag, nullptr);
  EXPECT_EQ(topDAGStack->pend, -1);
  DAG *second = newDAGNode();
  for (int i = 1; i < (int)DAGLINKBATCH + 1; i++)
    ASSERT_EQ(newDAGNode(), second + i);
  EXPECT_EQ(chainLength(), 1 + 3200 + 6400); // the rest of the chunk
  for (int i = (int)DAGLINKBATCH + 1; i < 6399; i++)
    ASSERT_EQ(newDAGNode(), second + i);
  EXPECT_EQ(DAGALLOCFACTOR, 128);
  // The third chunk, 12,800 nodes, with one batch linked.
  EXPECT_EQ(newDAGNode(), second + 6399);
  EXPECT_EQ(chainLength(), 1 + 3200 + 6400 + (int)DAGLINKBATCH);
  EXPECT_EQ(DAGALLOCFACTOR, 256);
}

TEST(Dag, CursorAndConflictComeBackThroughTheMarker) {
  NLITS = 2;
  DAG *a = decisionNode(1, 1), *b = decisionNode(-1, 1);
  setContradiction(a, b);
  setContradiction(b, a); // a later conflict replaces the pair
  EXPECT_EQ(CONTRADICTION.flag, 1);
  EXPECT_EQ(CONTRADICTION.dag.left.dag, b);
  EXPECT_EQ(CONTRADICTION.dag.right.dag, a);
  EXPECT_EQ(CONTRADICTION.dag.type, 0);
  CONTRADICTION.flag = 0;
  CONTRADICTION.dag.left.dag = CONTRADICTION.dag.right.dag = nullptr;

  pushLevelMarker();
  DAG *first = newDAGNode(), *link = first->next;
  for (int i = 0; i < 200; i++) andDAG(a, decisionNode(1, 2)); // grows twice
  setContradiction(a, b);
  pushLevelMarker(); // an inner level saves the standing conflict
  DAG *innerFirst = newDAGNode();
  setContradiction(b, b);
  undoRestore();
  EXPECT_EQ(CONTRADICTION.flag, 1);
  EXPECT_EQ(CONTRADICTION.dag.left.dag, a);
  EXPECT_EQ(CONTRADICTION.dag.right.dag, b);
  EXPECT_EQ(newDAGNode(), innerFirst);
  undoRestore();
  EXPECT_EQ(CONTRADICTION.flag, 0);
  EXPECT_EQ(CONTRADICTION.dag.left.dag, nullptr);
  EXPECT_EQ(CONTRADICTION.dag.right.dag, nullptr);
  EXPECT_EQ(newDAGNode(), first);
  EXPECT_EQ(first->next, link);
}

// ------------------------------------------------------------------ Undo

TEST(Undo, MarkerAloneRestoresCursorAndConflict) {
  NLITS = 4;
  DAG *x = decisionNode(1, 1);
  pushLevelMarker();
  DAG *top = topDAGStack;
  EXPECT_EQ(trailSize(), 4);
  pushLevelMarker();
  EXPECT_EQ(trailSize(), 8);
  setContradiction(x, x);
  newDAGNode();
  undoRestore();
  EXPECT_EQ(trailSize(), 4); // exactly the four records of the marker
  EXPECT_EQ(topDAGStack, top);
  EXPECT_EQ(CONTRADICTION.flag, 0);
  EXPECT_EQ(CONTRADICTION.dag.left.dag, nullptr);
  undoRestore();
  EXPECT_EQ(trailSize(), 0);
  EXPECT_EQ(undoRecord(0), nullptr);
}

// With 2 literals the first chunk holds 20 records, the next ones 40, 80,
// ...: levels of growing size cross chunk boundaries on the way up and down
// (a marker split over two chunks among them), and every record reads back
// in order; a second climb reuses the chunks without making new ones.
TEST(Undo, TrailCrossesChunksBothWays) {
  NLITS = 2;
  Lit L[7] = {};
  for (int climb = 0; climb < 2; climb++) {
    SCOPED_TRACE(climb);
    std::vector<uint64_t> depth;
    for (int level = 0; level < 12; level++) {
      depth.push_back(undoDepth());
      pushLevelMarker();
      for (int k = 0; k < 3 * level + 1; k++) pushUndo(8, &L[k % 7]);
    }
    UndoChunk *top = undoChunk;
    ASSERT_NE(top->prev, nullptr);
    EXPECT_EQ(top->size, 160u); // the fourth chunk: 20 + 40 + 80 < 258
    uint64_t n = undoDepth();
    EXPECT_EQ(n, 12 * 4 + 3 * 66 + 12u);
    EXPECT_EQ(undoRecord(0)->ptr, &L[33 % 7]);
    EXPECT_EQ(undoRecord(n - 1)->type, 0);
    EXPECT_EQ(undoRecord(n), nullptr);
    for (int level = 11; level >= 0; level--) {
      for (int k = 0; k < 3 * level + 1; k++) L[k % 7].dagnode = &dagTrue;
      undoRestore();
      EXPECT_EQ(undoDepth(), depth[level]);
      for (int k = 0; k < 7 && k < 3 * level + 1; k++)
        EXPECT_EQ(L[k].dagnode, nullptr);
    }
    EXPECT_EQ(undoDepth(), 0u);
    if (climb == 1) {
      EXPECT_EQ(top->next, nullptr); // no chunk was added
    }
  }
}

// The forward changes, made by hand the way the inference code makes them,
// each pushing its record(s) first.
static void assignByHand(Lit *L, int level) {
  pushUndo(1, L);
  L->value = 2;
  neg(L)->value = 0;
  L->level = neg(L)->level = level;
}
static void detachByHand(Clause *C) {
  pushUndo(3, C);
  C->active = 0;
  for (ClsLit *x = C->lits.next; x->next; x = x->next) {
    unlinkNode(x->litcls);
    x->lit->numncls--;
    if (C->len == 3) x->lit->num3cls--;
  }
}
static void unlinkHalfByHand(BinLitCls *h) {
  pushUndo(4, h);
  unlinkNode(h);
  h->twin->lit->numBcls--;
}
static void removeLitByHand(Clause *C, int d) {
  ClsLit *x = C->lits.next;
  while (x->lit != litOf(d)) x = x->next;
  pushUndo(5, x);
  C->len--;
  unlinkNode(x);
  for (ClsLit *y = C->lits.next; y->next; y = y->next)
    y->lit->num3cls += C->len == 3 ? 1 : C->len == 2 ? -1 : 0;
}
static void moveEntryByHand(Clause *C, int from, int to) {
  ClsLit *x = C->lits.next;
  while (x->lit != litOf(from)) x = x->next;
  LitCls *y = x->litcls;
  Lit *O = litOf(from), *R = litOf(to);
  pushUndo(6, y);
  pushUndo(6, O);
  int three = C->len == 3;
  unlinkNode(y);
  O->numncls--;
  O->num3cls -= three;
  x->lit = R;
  linkFront(&R->nclauses, y);
  R->numncls++;
  R->num3cls += three;
}
static void linkEqByHand(Lit *L, Lit *R, DAG *d) {
  pushUndo(7, L->eq);
  pushUndo(7, L);
  L->eq = R;
  L->eqdagnode = d;
}
static void setReasonByHand(Lit *L, DAG *d) {
  pushUndo(8, L);
  L->dagnode = d;
}
static void setClauseDagByHand(Clause *C, DAG *d) {
  pushUndo(9, C->dag);
  pushUndo(9, C);
  C->dag = d;
}

// Clauses 0: (1 2 3), 1: (-1 4 5 6), 2: (2 -4 6); binary clause (-2 5)
// entered in preprocessing.
static void makeUndoTheory() {
  makeTheory(6, {{1, 2, 3}, {-1, 4, 5, 6}, {2, -4, 6}});
  addBclauseNoUndo(litOf(-2), litOf(5));
  expectConsistent();
}

struct UndoCase {
  const char *name;
  std::function<void()> forward;
};

static std::vector<UndoCase> undoCases() {
  return {
      {"1 value", [] { assignByHand(litOf(3), 1); }},
      {"2 binary clause",
       [] {
         addBclause(litOf(3), litOf(-6), andDAG(decisionNode(1, 1), nullptr));
       }},
      {"3 satisfied clause", [] { detachByHand(&THECLAUSES[1]); }},
      {"4 half unlinked",
       [] { unlinkHalfByHand(litOf(5)->bclauses.next); }}, // (5 -2) on 5
      {"5 literal removed, 4 -> 3", [] { removeLitByHand(&THECLAUSES[1], 5); }},
      {"5 literal removed, 3 -> 2",
       [] { removeLitByHand(&THECLAUSES[2], -4); }},
      {"6 entry moved", [] { moveEntryByHand(&THECLAUSES[0], 3, -5); }},
      {"7 equivalence link",
       [] { linkEqByHand(litOf(4), litOf(-5), decisionNode(4, 1)); }},
      {"8 literal reason",
       [] { setReasonByHand(litOf(1), decisionNode(1, 1)); }},
      {"9 clause reason",
       [] { setClauseDagByHand(&THECLAUSES[0], decisionNode(2, 1)); }},
  };
}

TEST(Undo, RevertsEachRecordType) {
  makeUndoTheory();
  pushLevelMarker();
  for (const UndoCase &c : undoCases()) {
    SCOPED_TRACE(c.name);
    std::string before = snapshot();
    pushLevelMarker();
    c.forward();
    EXPECT_NE(snapshot(), before);
    undoRestore();
    EXPECT_EQ(snapshot(), before);
    expectConsistent();
  }
}

// All of them inside one level (and a nested level on top), undone in one go.
TEST(Undo, RevertsALevelOfMixedRecords) {
  makeUndoTheory();
  pushLevelMarker();
  std::string before = snapshot();
  pushLevelMarker();
  for (const UndoCase &c : undoCases()) c.forward();
  std::string middle = snapshot();
  pushLevelMarker();
  assignByHand(litOf(-6), 2);
  setReasonByHand(litOf(-6), decisionNode(-6, 2));
  detachByHand(&THECLAUSES[0]);
  undoRestore();
  EXPECT_EQ(snapshot(), middle);
  undoRestore();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(trailSize(), 4);
  expectConsistent();
}

TEST(Undo, ValueUndoLeavesTheReason) {
  makeTheory(2);
  pushLevelMarker();
  DAG *d = decisionNode(1, 3);
  setReasonByHand(litOf(1), d);
  pushLevelMarker();
  assignByHand(litOf(1), 3);
  EXPECT_EQ(litOf(-1)->value, 0);
  EXPECT_EQ(litOf(-1)->level, 3);
  undoRestore();
  for (int l : {1, -1}) {
    EXPECT_EQ(litOf(l)->value, 1);
    EXPECT_EQ(litOf(l)->level, 0);
  }
  EXPECT_EQ(litOf(1)->dagnode, d);
  undoRestore();
  EXPECT_EQ(litOf(1)->dagnode, nullptr);
}

TEST(Undo, RemovedLiteralReturnsAtTheFront) {
  makeTheory(4, {{1, 2, 3, 4}});
  Clause *C = &THECLAUSES[0];
  pushLevelMarker();
  removeLitByHand(C, 3);
  EXPECT_EQ(clauseLits(C), (std::vector<int>{1, 2, 4}));
  for (int l : {1, 2, 4}) EXPECT_EQ(litOf(l)->num3cls, 1);
  undoRestore();
  EXPECT_EQ(clauseLits(C), (std::vector<int>{3, 1, 2, 4}));
  EXPECT_EQ(C->len, 4);
  for (int l : {1, 2, 3, 4}) EXPECT_EQ(litOf(l)->num3cls, 0);
  expectConsistent();
}

// As unit propagation does it: the clause loses 1 (1 being false, its own
// entry stays on 1's list), becomes binary and is detached. On undo the
// length goes back to 3 and the two literals already on the clause regain
// their 3-clause count; the returning literal kept its count all along.
TEST(Undo, ClauseGoingBackToThreeRaisesTheOthers) {
  makeTheory(3, {{1, 2, 3}});
  Clause *C = &THECLAUSES[0];
  pushLevelMarker();
  removeLitByHand(C, 1);
  detachByHand(C);
  EXPECT_EQ(litOf(1)->num3cls, 1);
  EXPECT_EQ(litOf(2)->num3cls, 0);
  EXPECT_EQ(litOf(3)->num3cls, 0);
  EXPECT_EQ(litOf(2)->numncls, 0);
  EXPECT_EQ(C->active, 0);
  undoRestore();
  for (int l : {1, 2, 3}) {
    SCOPED_TRACE(l);
    EXPECT_EQ(litOf(l)->num3cls, 1);
    EXPECT_EQ(litOf(l)->numncls, 1);
  }
  EXPECT_EQ(C->active, 1);
  EXPECT_EQ(clauseLits(C), (std::vector<int>{1, 2, 3}));
  expectConsistent();
}

TEST(Undo, PairRecordsPutTheSavedValueBack) {
  makeTheory(3, {{1, 2, 3}});
  DAG *d = decisionNode(1, 1), *e = decisionNode(2, 1);
  pushLevelMarker();
  linkEqByHand(litOf(2), litOf(3), d);
  setClauseDagByHand(&THECLAUSES[0], d);
  pushLevelMarker();
  linkEqByHand(litOf(3), litOf(-1), e);
  linkEqByHand(litOf(2), litOf(-1), e);
  setClauseDagByHand(&THECLAUSES[0], e);
  moveEntryByHand(&THECLAUSES[0], 2, -3);
  EXPECT_EQ(findEqRoot(litOf(2)), litOf(-1));
  EXPECT_EQ(litClauses(litOf(-3)), std::vector<int>{0});
  undoRestore();
  EXPECT_EQ(litOf(2)->eq, litOf(3));
  EXPECT_EQ(litOf(3)->eq, litOf(3));
  EXPECT_EQ(litOf(2)->eqdagnode, &dagTrue); // only the old eq is saved
  EXPECT_EQ(THECLAUSES[0].dag, d);
  EXPECT_EQ(litClauses(litOf(2)), std::vector<int>{0});
  EXPECT_EQ(litOf(-3)->numncls, 0);
  undoRestore();
  EXPECT_EQ(litOf(2)->eq, litOf(2));
  EXPECT_EQ(THECLAUSES[0].dag, &dagTrue);
  expectConsistent();
}

// Random binary clauses over nested levels, with partners colliding in the
// hash chains (300 variables, chains by variable mod 256): each undo gives
// back exactly the theory its marker saw.
TEST(Undo, NestedLevelsOfBinaryClauses) {
  makeTheory(300);
  std::mt19937 rng(12345);
  std::vector<std::string> saved;
  for (int level = 1; level <= 5; level++) {
    pushLevelMarker();
    saved.push_back(snapshot());
    DAG *d = decisionNode(level, level);
    for (int added = 0; added < 60;) {
      // partners near 0 or near 256 variables up, so chains fill
      int a = (int)(rng() % 40), b = (int)(rng() % 40);
      if (rng() & 1) b += 512;
      if (haveBclause(a, b) || a == b) continue;
      addBclause(&THELITS[a], &THELITS[b], andDAG(d, nullptr));
      added++;
    }
    expectConsistent();
  }
  for (int level = 5; level >= 1; level--) {
    SCOPED_TRACE(level);
    undoRestore();
    EXPECT_EQ(snapshot(), saved[level - 1]);
  }
  EXPECT_EQ(trailSize(), 0);
  expectConsistent();
}

TEST(Undo, BadTrailPanics) {
  NLITS = 2;
  expectPanic(
      [&] {
        pushLevelMarker();
        pushUndo(10, nullptr);
        undoRestore();
      },
      "FATAL ERROR: undoRestore\\. Illegal type on undo stack\\.");
  expectPanic(
      [&] {
        pushLevelMarker();
        pushUndo(-1, nullptr);
        undoRestore();
      },
      "FATAL ERROR: undoRestore\\. Illegal type on undo stack\\.");
  expectPanic(
      [&] {
        makeTheory(2);
        assignByHand(litOf(1), 1);
        undoRestore();
      },
      "FATAL ERROR: undoRestore\\. No level marker on undo stack\\.");
}
