// Properties of preprocessing over many small random theories, one theory
// per child: the binary clause store is closed under resolution; every stored
// clause, value and equivalence follows from the input, and the reduced
// theory keeps exactly the input's models; and the two forms of resolution
// and of both hit tests make the same decisions on the same work. The
// theories mix clause lengths 1 to 6 with duplicate literals and clauses,
// tautologies, equivalence chains and XOR triples, so that every operation
// fires somewhere in the run.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "inference/inference.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_oracles.h"
#include "support/theory_views.h"
#include "theory/theory.h"

struct RandomTheory {
  int nvars;
  Cnf cnf;
};

static int randomLit(std::mt19937_64 &rng, int nvars) {
  int v = 1 + (int)(rng() % (uint64_t)nvars);
  return rng() & 1 ? v : -v;
}

static RandomTheory randomTheory(uint64_t seed) {
  std::mt19937_64 rng(seed * 7919 + 17);
  RandomTheory t;
  t.nvars = 4 + (int)(rng() % 11); // 4 .. 14 variables
  int n = t.nvars;
  // equivalence chains: x <-> y as the two binary clauses
  for (int k = (int)(rng() % 3); k > 0; k--) {
    int x = randomLit(rng, n);
    for (int len = 1 + (int)(rng() % 3); len > 0; len--) {
      int y = randomLit(rng, n);
      if (abs(y) == abs(x)) continue;
      t.cnf.push_back({-x, y});
      t.cnf.push_back({x, -y});
      x = y;
    }
  }
  // XOR triples: x ^ y ^ z as its four ternary clauses
  for (int k = (int)(rng() % 3); k > 0; k--) {
    int x = 1 + (int)(rng() % n), y = 1 + (int)(rng() % n);
    int z = 1 + (int)(rng() % n);
    if (x == y || y == z || x == z) continue;
    int s = rng() & 1 ? 1 : -1;
    t.cnf.push_back({s * x, y, z});
    t.cnf.push_back({s * x, -y, -z});
    t.cnf.push_back({-s * x, y, -z});
    t.cnf.push_back({-s * x, -y, z});
  }
  // random clauses, lengths weighted towards 2 and 3; random literals give
  // duplicate literals and tautologies now and then
  static const int kLenWeights[] = {1, 7, 6, 3, 2, 1}; // lengths 1 .. 6
  int total = 0;
  for (int w : kLenWeights) total += w;
  for (int k = n + (int)(rng() % (uint64_t)(2 * n)); k > 0; k--) {
    int pick = (int)(rng() % (uint64_t)total), len = 1;
    while (pick >= kLenWeights[len - 1]) pick -= kLenWeights[len++ - 1];
    std::vector<int> c;
    for (int j = 0; j < len; j++) c.push_back(randomLit(rng, n));
    t.cnf.push_back(c);
    if (rng() % 8 == 0) t.cnf.push_back(c); // a duplicate clause
  }
  if (rng() % 4 == 0) {
    int v = 1 + (int)(rng() % n);
    t.cnf.push_back({v, -v, randomLit(rng, n)});
  }
  return t;
}

static const int kTheories = 400;

// Lines the child marked as problems.
static std::string problemLines(const std::string &out) {
  std::string s;
  for (const std::string &line : splitLines(out))
    if (line.rfind("problem: ", 0) == 0) s += line + "\n";
  return s;
}

static void printProblems(const std::string &text) {
  for (const std::string &line : splitLines(text))
    printf("problem: %s\n", line.c_str());
}

// The consistency checks as an oracle; they print what they find.
static void printCheckProblems() {
  int n = checkLitClauseNums() + checkClauses() + checkHashTable();
  if (n) printf("problem: %d consistency check complaints\n", n);
}

TEST(Soundness, PreprocessedStoreIsClosedUnderResolution) {
  int checked = 0;
  for (int seed = 1; seed <= kTheories; seed++) {
    RandomTheory t = randomTheory(seed);
    std::string text = cnfToText(t.cnf, t.nvars), out;
    int status = runInChild(
        [&] {
          buildTheory(text);
          printf("refuted=%d\n", (int)CONTRADICTION.flag);
          if (!CONTRADICTION.flag) printProblems(closureProblems());
        },
        &out);
    ASSERT_EQ(status, 0) << text << out;
    EXPECT_EQ(problemLines(out), "") << "seed " << seed << "\n" << text;
    if (counterIn(out, "refuted") == 0) checked++;
  }
  EXPECT_GT(checked, kTheories / 4);
}

TEST(Soundness, PreprocessingKeepsExactlyTheModels) {
  const char *names[] = {"eqsfound",     "clauseHitsFound", "nClausesHits",
                         "subsumes",     "bclsAdded",       "bclsResolved",
                         "litHitsFound", "nClausesChecked"};
  std::vector<long> sums(std::size(names), 0);
  int refuted = 0, open = 0;
  for (int seed = 1; seed <= kTheories; seed++) {
    RandomTheory t = randomTheory(seed);
    std::string text = cnfToText(t.cnf, t.nvars), out;
    int status = runInChild(
        [&] {
          buildTheory(text);
          printf("refuted=%d\n", (int)CONTRADICTION.flag);
          printf("%s", countersText().c_str());
          printProblems(soundnessProblems(t.cnf, t.nvars));
          if (!CONTRADICTION.flag) printCheckProblems();
        },
        &out);
    ASSERT_EQ(status, 0) << text << out;
    EXPECT_EQ(problemLines(out), "") << "seed " << seed << "\n" << text;
    (counterIn(out, "refuted") ? refuted : open)++;
    for (size_t k = 0; k < sums.size(); k++) {
      long v = counterIn(out, names[k]);
      ASSERT_GE(v, 0) << names[k];
      sums[k] += v;
    }
  }
  // the mix reaches both outcomes and every operation
  EXPECT_GT(refuted, 0);
  EXPECT_GT(open, 0);
  for (size_t k = 0; k < sums.size(); k++)
    EXPECT_GT(sums[k], 0) << names[k] << " never fired";
}

// ----------------------------------------------------- both forms agree

enum Work { kResolveAny, kResolveEquivalence, kClauseTest, kPairTest };
static const Work kWork[] = {kResolveAny, kResolveEquivalence, kClauseTest,
                             kPairTest};
static const char *workName(Work w) {
  switch (w) {
  case kResolveAny:
    return "resolve a random pair";
  case kResolveEquivalence:
    return "resolve the complement of a stored clause";
  case kClauseTest:
    return "clause hits test";
  case kPairTest:
    return "binary clause hits test";
  }
  return "";
}

// Active literals and stored clauses between two active literals.
static std::vector<int> activeLits() {
  std::vector<int> v;
  for (int i = 0; i < NLITS; i++)
    if (isActiveLit(&THELITS[i])) v.push_back(i);
  return v;
}
static std::vector<std::pair<int, int>> activeClauses() {
  std::vector<std::pair<int, int>> v;
  for (int a = 0; a < NLITS; a++)
    for (int b = a + 1; b < NLITS; b++)
      if (b != (a ^ 1) && haveBclause(a, b) && isActiveLit(&THELITS[a]) &&
          isActiveLit(&THELITS[b]))
        v.push_back({a, b});
  return v;
}

// Builds the theory, chooses one piece of work from the seed, runs it in
// one form and prints the theory and the counters it changed. The search
// form runs above a level marker and must then undo to the theory it
// started from.
static void runWork(const std::string &text, uint64_t seed, Work w,
                    bool search) {
  buildTheory(text);
  if (CONTRADICTION.flag) {
    printf("skip\n");
    return;
  }
  std::mt19937_64 rng(seed);
  std::vector<int> lits = activeLits();
  std::vector<std::pair<int, int>> pairs = activeClauses();
  std::vector<int> clauses;
  for (int k = 0; k < NCLAUSES; k++)
    if (THECLAUSES[k].active) clauses.push_back(k);
  int a = -1, b = -1;
  if ((w == kResolveAny && lits.empty()) ||
      ((w == kResolveEquivalence || w == kPairTest) && pairs.empty()) ||
      (w == kClauseTest && clauses.empty())) {
    printf("skip\n");
    return;
  }
  if (w == kResolveAny) {
    a = lits[rng() % lits.size()];
    b = lits[rng() % lits.size()];
  } else if (w == kResolveEquivalence || w == kPairTest) {
    auto [u, v] = pairs[rng() % pairs.size()];
    a = w == kPairTest ? u : u ^ 1;
    b = w == kPairTest ? v : v ^ 1;
  } else {
    a = clauses[rng() % clauses.size()];
  }
  std::string before = theorySnapshot(false);
  long eqs = eqsfound;
  if (search) {
    DOLPB = 0; // prune-backs belong to the search; they change no decision
    enterSearchLevel(1);
  }
  if (w == kResolveAny || w == kResolveEquivalence) {
    if (search)
      resolvebcls(bclsRecord(a, b, decisionNode(1, 1)));
    else
      resolvebclsNoUndo(bclsRecord(a, b, &dagTrue));
  } else if (w == kClauseTest) {
    if (search)
      findallhits(&THECLAUSES[a]);
    else
      findallhitsNoUndo(&THECLAUSES[a]);
  } else {
    if (search)
      checkClauseHits(&THELITS[a], &THELITS[b]);
    else
      checkClauseHitsNoUndo(&THELITS[a], &THELITS[b]);
  }
  // A merge in the search form also waits while its literal is queued, so
  // with literals queued the merges may differ; the rest may not.
  printf("queued=%d\n", upstack->count > 0);
  printf("eqsnew=%ld\n", eqsfound - eqs);
  printf("%s", countersText().c_str());
  printf("upstack %s\n", upstackText().c_str());
  printf("pbclstack %s\n", bclsText(pbclstack).c_str());
  printf("pclschkstack %s\n", chkText().c_str());
  printf("stored %s\n", storedText().c_str());
  printf("conflict %d\n", (int)CONTRADICTION.flag);
  printf("theory\n%s", theorySnapshot(true).c_str());
  if (search) {
    dropQueues();
    undoRestore();
    if (theorySnapshot(false) != before)
      printf("problem: undo did not restore the theory\n");
  }
}

// The part of a child's output that both forms must agree on. Without the
// merges: what resolution decides before its equivalence step, that is the
// stored clauses, the clauses queued for the hits test and the counters but
// eqsfound (merges queue binary clauses and literals of their own).
static std::string decisions(const std::string &out, bool withMerges) {
  std::string s;
  for (const std::string &line : splitLines(out)) {
    if (line.rfind("c ", 0) == 0 || line.rfind("Hash table", 0) == 0) continue;
    if (line.rfind("problem: ", 0) == 0) continue;
    if (line == "theory") {
      if (!withMerges) break;
      continue;
    }
    bool kept = line.rfind("stored ", 0) == 0 ||
                line.rfind("pclschkstack ", 0) == 0 ||
                (line.find('=') != std::string::npos &&
                 line.rfind("eqs", 0) != 0 && line.rfind("queued", 0) != 0);
    if (withMerges || kept) s += line + "\n";
  }
  return s;
}

TEST(Soundness, BothFormsMakeTheSameDecisions) {
  int compared = 0, merged = 0;
  for (int seed = 1; seed <= kTheories / 2; seed++) {
    RandomTheory t = randomTheory(seed);
    std::string text = cnfToText(t.cnf, t.nvars);
    for (Work w : kWork) {
      std::string pre, srch;
      ASSERT_EQ(runInChild([&] { runWork(text, seed, w, false); }, &pre), 0);
      ASSERT_EQ(runInChild([&] { runWork(text, seed, w, true); }, &srch), 0);
      if (pre.find("skip\n") != std::string::npos) {
        EXPECT_NE(srch.find("skip\n"), std::string::npos);
        continue;
      }
      compared++;
      EXPECT_EQ(problemLines(srch), "") << "seed " << seed << "\n" << text;
      bool resolves = w == kResolveAny || w == kResolveEquivalence;
      bool withMerges = !resolves || counterIn(srch, "queued") == 0;
      EXPECT_EQ(decisions(srch, withMerges), decisions(pre, withMerges))
          << "seed " << seed << ", " << workName(w) << "\n"
          << text;
      if (resolves && withMerges && counterIn(pre, "eqsnew") > 0) merged++;
    }
  }
  EXPECT_GT(compared, kTheories / 2);
  EXPECT_GT(merged, 0); // some comparisons include merges
}
