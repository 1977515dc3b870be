// The lookahead engine as an object: its answers match the reference
// solver's, its models satisfy the clauses, its proofs (through the proof
// callback) pass both checkers; two objects run one after the other and side
// by side in two threads with the same results and counters; clauses added
// between solves, assumptions and the failed ones; the terminate callback,
// the cube callback and the memory limit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "lookahead/solver.h"
#include "support/proof_check.h"
#include "support/support.h"

namespace {

void addAll(LookaheadSolver &s, const Cnf &cnf) {
  for (const std::vector<int> &c : cnf) {
    for (int l : c) s.add(l);
    s.add(0);
  }
}

// The model of the last solve over variables 1..nvars, as true literals.
std::vector<int> modelOf(const LookaheadSolver &s, int nvars) {
  std::vector<int> m;
  for (int v = 1; v <= nvars; v++) m.push_back(s.val(v));
  return m;
}

// A DRAT text file written through the proof callback.
struct ProofFile {
  FILE *f;
  explicit ProofFile(const std::string &path) : f(fopen(path.c_str(), "w")) {}
  ~ProofFile() {
    if (f) fclose(f);
  }
  static void step(void *ctx, char kind, const int *lits, int n) {
    FILE *f = ((ProofFile *)ctx)->f;
    if (kind == 'd') fprintf(f, "d ");
    for (int k = 0; k < n; k++) fprintf(f, "%d ", lits[k]);
    fprintf(f, "0\n");
  }
};

struct Outcome {
  int result;
  LookaheadSolver::Stats stats;
};

Outcome solveOnce(const Cnf &cnf, int nvars) {
  LookaheadSolver s;
  addAll(s, cnf);
  int r = s.solve();
  if (r == 10) {
    EXPECT_TRUE(satisfies(cnf, modelOf(s, nvars)));
  }
  return {r, s.stats()};
}

bool sameStats(const LookaheadSolver::Stats &a,
               const LookaheadSolver::Stats &b) {
  return a.nodes == b.nodes && a.leaves == b.leaves &&
         a.lookaheads == b.lookaheads && a.failed == b.failed &&
         a.necessary == b.necessary && a.localBinaries == b.localBinaries &&
         a.doubleLookaheads == b.doubleLookaheads &&
         a.doubleFailed == b.doubleFailed && a.maxDepth == b.maxDepth;
}

// Random 3-SAT near the threshold and mixed lengths (repeated literals and
// tautologies included, as randomCnf draws them).
std::vector<Cnf> problemSet(uint64_t seed, int count, int nvars) {
  std::vector<Cnf> ps;
  for (int i = 0; i < count; i++) {
    if (i % 3 == 2)
      ps.push_back(randomCnf(seed + i, nvars, nvars * 3, 1, 7));
    else
      ps.push_back(randomCnf(seed + i, nvars, (int)(nvars * 4.3), 3, 3));
  }
  return ps;
}

} // namespace

TEST(LookaheadEngine, AnswersMatchTheReferenceWithCheckedModelsAndProofs) {
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  std::string dir = makeTempDir();
  const LookaheadSolver::Switches all[] = {{true, true, true},
                                           {false, true, true},
                                           {true, false, true},
                                           {true, true, false},
                                           {false, false, false}};
  int unsat = 0, sat = 0;
  std::vector<Cnf> ps = problemSet(11, 24, 60);
  for (size_t i = 0; i < ps.size(); i++) {
    std::string cnf = dir + "/p" + std::to_string(i) + ".cnf";
    FILE *f = fopen(cnf.c_str(), "w");
    fputs(cnfToText(ps[i], 60).c_str(), f);
    fclose(f);
    int want = referenceAnswer(cnf);
    for (const LookaheadSolver::Switches &sw : all) {
      SCOPED_TRACE(cnf + " switches " + std::to_string(sw.doubleLookahead) +
                   std::to_string(sw.localLearning) +
                   std::to_string(sw.necessary));
      std::string proof = cnf + ".drat";
      int r;
      {
        ProofFile pf(proof);
        LookaheadSolver s;
        s.switches() = sw;
        s.setProof(&pf, ProofFile::step);
        addAll(s, ps[i]);
        r = s.solve();
        ASSERT_EQ(r, want);
        if (r == 10) {
          EXPECT_TRUE(satisfies(ps[i], modelOf(s, 60)));
        }
      }
      if (r == 20) {
        EXPECT_EQ(proofRejection(cnf, proof, {"(object)"}), "");
      }
      (r == 20 ? unsat : sat)++;
    }
  }
  EXPECT_GT(unsat, 10); // the set holds both answers
  EXPECT_GT(sat, 10);
}

TEST(LookaheadEngine, TwoObjectsInSequenceAndInThreadsAgree) {
  std::vector<Cnf> ps = problemSet(500, 12, 70);
  std::vector<Outcome> alone;
  for (const Cnf &c : ps) alone.push_back(solveOnce(c, 70));
  // two objects alive at once, used in turn
  {
    LookaheadSolver a, b;
    addAll(a, ps[0]);
    addAll(b, ps[1]);
    EXPECT_EQ(b.solve(), alone[1].result);
    EXPECT_EQ(a.solve(), alone[0].result);
    EXPECT_TRUE(sameStats(a.stats(), alone[0].stats));
    EXPECT_TRUE(sameStats(b.stats(), alone[1].stats));
  }
  // side by side: each thread solves every problem; nothing is shared
  std::vector<Outcome> t1, t2;
  auto work = [&](std::vector<Outcome> *out) {
    for (const Cnf &c : ps) out->push_back(solveOnce(c, 70));
  };
  std::thread x(work, &t1), y(work, &t2);
  x.join();
  y.join();
  ASSERT_EQ(t1.size(), ps.size());
  ASSERT_EQ(t2.size(), ps.size());
  for (size_t i = 0; i < ps.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t1[i].result, alone[i].result);
    EXPECT_EQ(t2[i].result, alone[i].result);
    EXPECT_TRUE(sameStats(t1[i].stats, alone[i].stats));
    EXPECT_TRUE(sameStats(t2[i].stats, alone[i].stats));
  }
}

// Clauses added between solves and a new set of assumptions for each: every
// answer is the reference solver's on the clauses so far with the
// assumptions as units, and the failed assumptions alone are refuted. The
// binary-clause family is often decided at the root by the 2-SAT end game,
// whose fixes must not outlive the solve.
TEST(LookaheadEngine, IncrementalClausesAndAssumptions) {
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  std::string dir = makeTempDir();
  const int n = 40;
  struct Family {
    const char *name;
    Cnf clauses;
  };
  Cnf binaries = randomCnf(78, n, 190, 2, 2);
  Cnf some3 = randomCnf(79, n, 10, 3, 3);
  binaries.insert(binaries.begin() + 100, some3.begin(), some3.end());
  const Family families[] = {{"3-SAT", randomCnf(77, n, 200, 3, 3)},
                             {"mostly binary", binaries}};
  for (const Family &fam : families) {
    SCOPED_TRACE(fam.name);
    LookaheadSolver s;
    Cnf sofar;
    int asked = 0, refuted = 0;
    for (int step = 0; step < 8; step++) {
      for (int k = 0; k < 25; k++) {
        const std::vector<int> &c = fam.clauses[step * 25 + k];
        s.addClause(c.data(), (int)c.size());
        sofar.push_back(c);
      }
      for (int round = 0; round < 4; round++) {
        std::vector<int> assumed;
        for (int k = 0; k < round * 3; k++) {
          int v = 1 + (step * 7 + round * 13 + k * 5) % n;
          assumed.push_back((step + round + k) % 2 ? v : -v);
        }
        for (int a : assumed) s.assume(a);
        int r = s.solve();
        Cnf withUnits = sofar;
        for (int a : assumed) withUnits.push_back({a});
        std::string path = dir + "/inc.cnf";
        FILE *f = fopen(path.c_str(), "w");
        fputs(cnfToText(withUnits, n).c_str(), f);
        fclose(f);
        SCOPED_TRACE("step " + std::to_string(step) + " round " +
                     std::to_string(round));
        ASSERT_EQ(r, referenceAnswer(path));
        asked++;
        if (r == 10) {
          std::vector<int> m = modelOf(s, n);
          EXPECT_TRUE(satisfies(withUnits, m));
          continue;
        }
        refuted++;
        std::vector<int> failed;
        for (int a : assumed)
          if (s.failed(a)) failed.push_back(a);
        for (int a : failed) s.assume(a);
        EXPECT_EQ(s.solve(), 20) << "the failed assumptions alone";
      }
    }
    EXPECT_GT(refuted, 0);
    EXPECT_LT(refuted, asked);
  }
}

struct EdgeCase {
  const char *name;
  Cnf cnf;
  std::vector<int> assumptions;
  int want;
  std::vector<int> failed; // assumptions the refutation cannot do without
};

TEST(LookaheadEngine, EdgeCases) {
  const EdgeCase cases[] = {
      {"no clause", {}, {}, 10, {}},
      {"empty clause", {{1, 2}, {}}, {}, 20, {}},
      {"complementary units", {{1}, {-1}}, {}, 20, {}},
      {"tautology and duplicates", {{1, -1}, {2, 2, -3}, {3}}, {}, 10, {}},
      {"assumption against a unit", {{1}, {2, 3}}, {-1, 2}, 20, {-1}},
      {"assumption of an unseen variable", {{1, 2}}, {9}, 10, {}},
      {"assumptions refuted together",
       {{-1, -2}, {3, 4, 5}},
       {3, 1, 2},
       20,
       {1, 2}},
      {"2-SAT only", {{1, 2}, {-1, 2}, {1, -2}}, {}, 10, {}},
      {"2-SAT refuted", {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}}, {}, 20, {}},
  };
  for (const EdgeCase &c : cases) {
    SCOPED_TRACE(c.name);
    LookaheadSolver s;
    addAll(s, c.cnf);
    for (int a : c.assumptions) s.assume(a);
    ASSERT_EQ(s.solve(), c.want);
    if (c.want == 10) {
      Cnf withUnits = c.cnf;
      for (int a : c.assumptions) withUnits.push_back({a});
      EXPECT_TRUE(satisfies(withUnits, modelOf(s, s.vars())));
    }
    for (int a : c.failed) EXPECT_TRUE(s.failed(a)) << a;
    if (c.want == 10) {
      for (int a : c.assumptions) EXPECT_FALSE(s.failed(a)) << a;
    }
    EXPECT_STREQ(s.error(), "");
  }
}

// A terminate callback ends a solve with UNKNOWN soon after it asks; the
// object then solves the same problem to the end.
TEST(LookaheadEngine, TerminateCallbackStopsAndTheObjectGoesOn) {
  Cnf hard = randomCnf(3, 150, 639, 3, 3); // a few thousand nodes
  LookaheadSolver s;
  addAll(s, hard);
  std::atomic<int> polls{0};
  s.setTerminate(&polls,
                 [](void *c) { return ++*(std::atomic<int> *)c > 20 ? 1 : 0; });
  EXPECT_EQ(s.solve(), 0);
  int64_t stoppedAt = s.stats().nodes;
  EXPECT_GT(polls.load(), 20);
  s.setTerminate(nullptr, nullptr);
  int r = s.solve();
  EXPECT_TRUE(r == 10 || r == 20);
  EXPECT_GT(s.stats().nodes, stoppedAt);
  LookaheadSolver fresh;
  addAll(fresh, hard);
  EXPECT_EQ(fresh.solve(), r);
}

// Cubes: at most the budget, and the problem is satisfiable exactly when
// some cube is (each decided by a fresh object under the cube's literals).
TEST(LookaheadEngine, CubesCoverTheOpenSearchSpace) {
  struct Cubes {
    std::vector<std::vector<int>> list;
    static void out(void *ctx, const int *lits, int n) {
      ((Cubes *)ctx)->list.emplace_back(lits, lits + n);
    }
  };
  for (uint64_t seed : {21u, 22u, 23u, 24u}) {
    SCOPED_TRACE(seed);
    Cnf cnf = randomCnf(seed, 120, 512, 3, 3);
    LookaheadSolver whole;
    addAll(whole, cnf);
    int want = whole.solve();
    for (int depth : {-1, 3}) {
      Cubes cubes;
      LookaheadSolver s;
      addAll(s, cnf);
      s.setCubes(&cubes, Cubes::out, depth, 16);
      int r = s.solve();
      if (depth < 0) {
        EXPECT_LE(cubes.list.size(), 16u);
      }
      if (r != 0) {
        EXPECT_EQ(r, want);
        if (r == 20) {
          EXPECT_TRUE(cubes.list.empty());
        } else {
          EXPECT_FALSE(cubes.list.empty()); // the model's path
          EXPECT_TRUE(satisfies(cnf, modelOf(s, 120)));
        }
        continue;
      }
      ASSERT_FALSE(cubes.list.empty());
      int satCubes = 0;
      for (const std::vector<int> &cube : cubes.list) {
        if (depth >= 0) {
          EXPECT_EQ(cube.size(), (size_t)depth);
        }
        LookaheadSolver c;
        addAll(c, cnf);
        for (int l : cube) c.assume(l);
        satCubes += c.solve() == 10;
      }
      EXPECT_EQ(satCubes > 0, want == 10);
    }
  }
}

TEST(LookaheadEngine, RefusedBlocksAndVariablesEndInAnError) {
  LookaheadSolver s;
  s.setMemoryLimit(1000);
  addAll(s, randomCnf(5, 200, 800, 3, 3));
  EXPECT_EQ(s.solve(), 0);
  EXPECT_STRNE(s.error(), "");
  LookaheadSolver big;
  big.add(1 << 30);
  big.add(0);
  EXPECT_EQ(big.solve(), 0);
  EXPECT_STRNE(big.error(), "");
}
