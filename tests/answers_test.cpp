// Every answer is right: the built binary, under every heuristic and with the
// inference and prune-back switches turned off one at a time and a few seeds,
// gives the reference solver's answer on many small random and structured
// problems, and every model it prints satisfies the input (checked here,
// independently of the solver's own model check), and the DRAT proof of
// every unsatisfiable answer is accepted by checkproof and drat-trim.
// TARVIK_ANSWERS_SCALE=N runs N times as many problems (a longer run by
// hand).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/proof_check.h"
#include "support/support.h"

namespace {

struct Problem {
  std::string name;
  Cnf cnf;
  int nvars;
};

int scale() {
  const char *s = getenv("TARVIK_ANSWERS_SCALE");
  int n = s ? atoi(s) : 1;
  return n > 0 ? n : 1;
}

// Equivalence chains and XOR ternaries over random 3-SAT: equalities appear
// both in preprocessing and, once the search fixes literals, during search.
Cnf equivalenceMix(std::mt19937_64 &rng, int nvars) {
  Cnf cnf;
  for (int i = 0; i < nvars / 3; i++) {
    int a = 1 + rng() % nvars, b = 1 + rng() % nvars;
    if (a == b) continue;
    int s = rng() & 1 ? 1 : -1;
    cnf.push_back({-a, s * b});
    cnf.push_back({a, -s * b});
  }
  for (int i = 0; i < nvars / 4; i++) { // x xor y xor z = 1
    int x = 1 + rng() % nvars, y = 1 + rng() % nvars, z = 1 + rng() % nvars;
    cnf.push_back({x, y, z});
    cnf.push_back({x, -y, -z});
    cnf.push_back({-x, y, -z});
    cnf.push_back({-x, -y, z});
  }
  for (int i = 0; i < nvars * 2; i++) {
    std::vector<int> c;
    for (int j = 0; j < 3; j++) {
      int v = 1 + rng() % nvars;
      c.push_back(rng() & 1 ? v : -v);
    }
    cnf.push_back(c);
  }
  return cnf;
}

std::vector<Problem> problems(uint64_t seed, int count) {
  std::vector<Problem> ps;
  std::mt19937_64 rng(seed);
  for (int i = 0; i < count; i++) {
    int kind = i % 5, n;
    Problem p;
    switch (kind) {
    case 0: // random 3-SAT around the threshold
      n = 12 + rng() % 30;
      p = {"3sat",
           randomCnf(rng(), n, (int)(n * (3.8 + (rng() % 10) / 10.0)), 3, 3),
           n};
      break;
    case 1: // mixed lengths with units and binaries
      n = 10 + rng() % 25;
      p = {"mixed", randomCnf(rng(), n, n * 3, 1, 6), n};
      break;
    case 2:
      n = 10 + rng() % 25;
      p = {"equiv", equivalenceMix(rng, n), n};
      break;
    case 3: { // 2-SAT heavy with long clauses: binary resolution and hits
      n = 12 + rng() % 25;
      Cnf c = randomCnf(rng(), n, n * 2, 2, 2);
      Cnf d = randomCnf(rng(), n, n, 3, 8);
      c.insert(c.end(), d.begin(), d.end());
      p = {"binheavy", c, n};
      break;
    }
    default: {
      int h = 2 + rng() % 4;
      bool sat = rng() & 1;
      p = {"pigeon", pigeonHole(sat ? h : h + 1, h), (sat ? h : h + 1) * h};
      break;
    }
    }
    p.name += "-" + std::to_string(i);
    ps.push_back(p);
  }
  return ps;
}

// Runs one heuristic with each switch combination over the problems.
void checkHeuristic(int heuristic, uint64_t seed) {
  if (referenceSolver().empty())
    GTEST_SKIP() << "no reference solver installed";
  const std::vector<std::vector<std::string>> switches = {
      {},
      {"-e"},
      {"-hyp"},
      {"-ppb"},
      {"-lpb"},
      {"-cpb"},
      {"-e", "-hyp", "-ppb", "-lpb", "-cpb"},
      {"-r", "1"},
      {"-r", "7"}};
  std::string dir = makeTempDir();
  int runs = 0, proofs = 0;
  for (const Problem &p : problems(seed, 24 * scale())) {
    std::string path = dir + "/" + p.name + ".cnf";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(cnfToText(p.cnf, p.nvars).c_str(), f);
    fclose(f);
    int want = referenceAnswer(path);
    ASSERT_TRUE(want == 10 || want == 20) << p.name;
    for (const auto &sw : switches) {
      std::string proof = dir + "/" + p.name + ".drat";
      std::vector<std::string> args{"-h", std::to_string(heuristic),
                                    "--proof=" + proof};
      args.insert(args.end(), sw.begin(), sw.end());
      args.push_back(path);
      RunResult r = runTarvik(args, dir);
      std::string what = p.name + " -h " + std::to_string(heuristic) +
                         (sw.empty() ? "" : " " + sw[0]);
      ASSERT_EQ(r.status, want) << what << "\n" << r.out;
      EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << what;
      if (want == 20) {
        EXPECT_EQ(proofRejection(path, proof, args), "") << what;
        proofs++;
      }
      if (want == 10) {
        std::vector<int> model = parseModel(r.out);
        std::set<int> seen;
        for (int l : model) {
          ASSERT_LE(abs(l), p.nvars) << what;
          ASSERT_EQ(seen.count(-l), 0u) << what << ": both signs of " << abs(l);
          seen.insert(l);
        }
        ASSERT_TRUE(satisfies(p.cnf, model)) << what << "\n" << r.out;
      }
      runs++;
    }
  }
  testing::Test::RecordProperty("runs", runs);
  testing::Test::RecordProperty("proofs", proofs);
}

} // namespace

TEST(Answers, Heuristic0) { checkHeuristic(0, 100); }
TEST(Answers, Heuristic1) { checkHeuristic(1, 101); }
TEST(Answers, Heuristic2) { checkHeuristic(2, 102); }
TEST(Answers, Heuristic3) { checkHeuristic(3, 103); }
TEST(Answers, Heuristic4) { checkHeuristic(4, 104); }
TEST(Answers, Heuristic4MoreProblems) { checkHeuristic(4, 204); }
TEST(Answers, Heuristic5) { checkHeuristic(5, 105); }

static const long kMaxCheckedProofBytes = 16l << 20;

static long fileSize(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return -1;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fclose(f);
  return n;
}

// Small instances of the shared benchmark set, when it is beside the clone.
TEST(Answers, BenchmarkInstances) {
  std::string bench = std::string(TARVIK_SOURCE_DIR) + "/../shared/bench";
  if (access((bench + "/MANIFEST.tsv").c_str(), R_OK) != 0)
    GTEST_SKIP() << "no benchmark set beside the clone";
  if (referenceSolver().empty())
    GTEST_SKIP() << "no reference solver installed";
  const char *files[] = {"uf20/uf20-01.cnf",
                         "uf50/uf50-01.cnf",
                         "uuf50/uuf50-01.cnf",
                         "aim/aim-50-1_6-no-1.cnf",
                         "aim/aim-100-1_6-yes1-1.cnf",
                         "dubois/dubois20.cnf",
                         "hole/hole6.cnf",
                         "ais/ais6.cnf",
                         "pret/pret60_25.cnf",
                         "jnh/jnh1.cnf"};
  std::string dir = makeTempDir();
  int checked = 0, unchecked = 0;
  for (const char *rel : files) {
    std::string path = bench + "/" + rel;
    if (access(path.c_str(), R_OK) != 0) continue;
    std::string text = readFile(path);
    // Reference solvers reject the "%" trailer of some files: hand them a copy
    // cut before it.
    std::string cut = text.substr(0, text.find("\n%"));
    std::string refPath = dir + "/ref.cnf";
    FILE *f = fopen(refPath.c_str(), "w");
    fputs(cut.c_str(), f);
    fclose(f);
    int want = referenceAnswer(refPath);
    ASSERT_TRUE(want == 10 || want == 20) << rel;
    for (int h = 0; h <= 5; h++) {
      std::string proof = dir + "/h" + std::to_string(h) + ".drat";
      std::vector<std::string> args{"-h", std::to_string(h),  "-t",
                                    "60", "--proof=" + proof, path};
      RunResult r = runTarvik(args, dir);
      ASSERT_EQ(r.status, want) << rel << " -h " << h;
      if (want != 20) continue;
      // A proof of a search of 100000 branches (pret60_25 under -h 2 and -h
      // 4: over 100 MB) takes either checker a minute: those are left to the
      // bench proof figures (scripts/proof-figures.sh), and counted.
      if (fileSize(proof) > kMaxCheckedProofBytes) {
        unchecked++;
        remove(proof.c_str());
        continue;
      }
      EXPECT_EQ(proofRejection(path, proof, args), "") << rel << " -h " << h;
      checked++;
    }
  }
  testing::Test::RecordProperty("proofs checked", checked);
  testing::Test::RecordProperty("proofs over the size bound", unchecked);
  if (unchecked)
    printf("%d proofs checked, %d over %ld bytes left unchecked\n", checked,
           unchecked, kMaxCheckedProofBytes);
}
