// Cubing covers the problem: for small problems (at most 20 variables, so
// every assignment can be enumerated), under every heuristic and several
// cutoffs, the problem is satisfiable exactly when some written cube is
// satisfiable together with it, no leaf the cuber refuted holds a model, the
// cubes are pairwise disjoint, and the file's clauses are the problem's.
// Pure literals are autarky steps, so a model may lie outside every cube:
// what is checked per cube is satisfiability, not where the models lie.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"

namespace {

struct Problem {
  std::string name;
  Cnf cnf;
  int nvars;
};

// The clauses and the cubes of an iCNF file.
struct Icnf {
  bool header = false;
  Cnf clauses;
  Cnf cubes;
};

Icnf readIcnf(const std::string &path) {
  Icnf f;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == 'c') continue;
    if (line.rfind("p inccnf", 0) == 0) {
      f.header = true;
      continue;
    }
    bool cube = line[0] == 'a';
    std::istringstream ls(cube ? line.substr(1) : line);
    std::vector<int> lits;
    int d;
    while (ls >> d && d != 0) lits.push_back(d);
    (cube ? f.cubes : f.clauses).push_back(lits);
  }
  return f;
}

// Clause lines of a DIMACS text (as gencnf writes it: one clause a line).
Cnf parseDimacs(const std::string &text, int *nvars) {
  Cnf cnf;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == 'c') continue;
    if (line[0] == 'p') {
      sscanf(line.c_str(), "p cnf %d", nvars);
      continue;
    }
    std::istringstream ls(line);
    std::vector<int> c;
    int d;
    while (ls >> d && d != 0) c.push_back(d);
    cnf.push_back(c);
  }
  return cnf;
}

bool consistent(uint32_t model, const std::vector<int> &lits) {
  for (int l : lits)
    if ((((model >> (abs(l) - 1)) & 1) != 0) != (l > 0)) return false;
  return true;
}

bool someModelWithin(const std::vector<uint32_t> &models,
                     const std::vector<int> &lits) {
  for (uint32_t m : models)
    if (consistent(m, lits)) return true;
  return false;
}

// Every refuted leaf the child's search meets, as DIMACS literals of the
// input, one line each.
FILE *leafOut = nullptr;
void writeLeaf(int level, int lit) {
  auto put = [](int l) {
    int v = orig_varnum[l / 2] + 1;
    fprintf(leafOut, "%d ", (l & 1) ? v : -v);
  };
  for (int L = 1; L < level; L++) put(dplLevelToLit[L]);
  if (lit >= 0) put(lit);
  fprintf(leafOut, "0\n");
}

struct Cutoff {
  std::string option;
  int depth;  // the depth every cube has, or -1
  int budget; // no more cubes than this, or -1
};

const std::vector<Cutoff> kCutoffs = {
    {"--cube-depth=0", 0, -1},   {"--cube-depth=1", 1, -1},
    {"--cube-depth=3", 3, -1},   {"--cube-depth=6", 6, -1},
    {"--cube-count=2", -1, 2},   {"--cube-count=7", -1, 7},
    {"--cube-count=40", -1, 40}, {"", -1, 1000},
};

// Cubes one problem in a child under the heuristic and cutoff, then checks
// the file and the leaves against the problem's models.
void checkCover(const Problem &p, int heuristic, const Cutoff &cut) {
  SCOPED_TRACE(p.name + " -h " + std::to_string(heuristic) + " " + cut.option);
  std::string dir = makeTempDir();
  std::string cnfPath = dir + "/p.cnf", cubePath = dir + "/p.icnf",
              leafPath = dir + "/leaves";
  { std::ofstream(cnfPath) << cnfToText(p.cnf, p.nvars); }
  std::string out;
  int status = runInChild(
      [&] {
        if (chdir(dir.c_str()) != 0) _exit(99);
        std::vector<std::string> args = {"tarvik", "-h",
                                         std::to_string(heuristic),
                                         "--cubes=" + cubePath, cnfPath};
        if (!cut.option.empty()) args.insert(args.begin() + 1, cut.option);
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        leafOut = fopen(leafPath.c_str(), "w");
        cubeLeafHook = writeLeaf;
        FINDNEXTFN = 4;
        int timelimit = 0, seed = 0;
        if (!scanOptions((int)argv.size(), argv.data(), &timelimit, &seed))
          _exit(98);
        // Every exit of the run flushes the open streams, the leaf file too.
        runSolver(timelimit, seed);
      },
      &out);
  std::vector<uint32_t> models = allModels(p.cnf, p.nvars);
  bool sat = !models.empty();
  ASSERT_TRUE(status == 0 || status == 10 || status == 20) << status << "\n"
                                                           << out;
  if (status != 0) { // decided without cubes: the plain answer
    EXPECT_EQ(status == 10, sat) << out;
  }

  Icnf f = readIcnf(cubePath);
  ASSERT_TRUE(f.header);
  EXPECT_EQ(allModels(f.clauses, p.nvars), models);
  if (status == 20) {
    EXPECT_TRUE(f.cubes.empty());
  }
  if (status == 0) {
    EXPECT_NE(out.find("s UNKNOWN\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find("c Cubes: " + std::to_string(f.cubes.size()) + " written"),
        std::string::npos)
        << out;
    EXPECT_FALSE(f.cubes.empty());
  }
  if (status == 10) {
    EXPECT_FALSE(f.cubes.empty()); // the model's own path
  }

  bool someCubeSat = false;
  for (size_t i = 0; i < f.cubes.size(); i++) {
    if (someModelWithin(models, f.cubes[i])) someCubeSat = true;
    if (cut.depth >= 0 && status == 0) {
      EXPECT_EQ((int)f.cubes[i].size(), cut.depth);
    }
    for (size_t j = 0; j < i; j++) {
      bool disjoint = false;
      for (int a : f.cubes[i])
        for (int b : f.cubes[j]) disjoint |= a == -b;
      EXPECT_TRUE(disjoint) << "cubes " << j << " and " << i << " overlap";
    }
  }
  if (status != 20) {
    EXPECT_EQ(someCubeSat, sat);
  }
  if (cut.budget > 0 && status == 0) {
    EXPECT_LE((int)f.cubes.size(), cut.budget);
  }

  for (const auto &leaf : readIcnf(leafPath).clauses)
    EXPECT_FALSE(someModelWithin(models, leaf))
        << "a refuted leaf holds a model";
}

void checkAll(const std::vector<Problem> &problems) {
  for (const auto &p : problems)
    for (int h = 0; h <= 5; h++)
      for (const auto &cut : kCutoffs) checkCover(p, h, cut);
}

// Random 3-SAT at 4.26 clauses per variable: about half satisfiable.
std::vector<Problem> random3Sat() {
  std::vector<Problem> ps;
  for (int n = 12; n <= 20; n += 2)
    for (uint64_t seed = 1; seed <= 4; seed++)
      ps.push_back({"3sat n" + std::to_string(n) + " s" + std::to_string(seed),
                    randomCnf(seed * 1000 + n, n, (int)(4.26 * n + 0.5), 3, 3),
                    n});
  return ps;
}

TEST(CubeCover, Random3SatNearTheThreshold) { checkAll(random3Sat()); }

// Problems with one to three models: a region lost to a wrong refutation
// shows as a satisfiable problem without a satisfiable cube.
TEST(CubeCover, FewModels) {
  std::vector<Problem> ps;
  for (int n = 14; n <= 20; n += 3) {
    int found = 0;
    for (uint64_t seed = 1; found < 5; seed++) {
      Cnf cnf = randomCnf(seed * 7919 + n, n, (int)(4.1 * n), 3, 3);
      size_t models = allModels(cnf, n).size();
      if (models < 1 || models > 3) continue;
      found++;
      ps.push_back(
          {"few n" + std::to_string(n) + " s" + std::to_string(seed), cnf, n});
    }
  }
  checkAll(ps);
}

TEST(CubeCover, PigeonHoles) {
  checkAll({{"php 4/3", pigeonHole(4, 3), 12},
            {"php 5/4", pigeonHole(5, 4), 20},
            {"php 4/4", pigeonHole(4, 4), 16}});
}

TEST(CubeCover, GeneratorShapes) {
  std::vector<Problem> ps;
  for (const char *shape :
       {"ksat", "layered", "dup", "equiv", "xor", "colour", "binary-heavy"})
    for (int seed = 1; seed <= 3; seed++) {
      RunResult r =
          runProgram({std::string(TARVIK_TOOLS_DIR) + "/gencnf", "--shape",
                      shape, "--vars", "18", "--seed", std::to_string(seed)},
                     makeTempDir());
      ASSERT_EQ(r.status, 0) << r.err;
      int n = 0;
      Cnf cnf = parseDimacs(r.out, &n);
      ASSERT_GT(n, 0);
      ASSERT_LE(n, 20);
      ps.push_back({std::string(shape) + " s" + std::to_string(seed), cnf, n});
    }
  checkAll(ps);
}

// Beyond enumeration: problems of 50 to 90 variables, where the cutoffs
// leave many open regions, checked with the reference solver. A satisfiable
// problem must have a satisfiable cube (tried in file order, each as unit
// clauses added to the problem); an unsatisfiable one never answers SAT.
TEST(CubeCover, LargerProblemsAgainstTheReferenceSolver) {
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  int satChecked = 0;
  for (int n : {50, 70, 90})
    for (uint64_t seed = 1; seed <= 4; seed++) {
      Cnf cnf = randomCnf(seed * 31 + n, n, (int)(4.26 * n), 3, 3);
      std::string dir = makeTempDir();
      std::ofstream(dir + "/p.cnf") << cnfToText(cnf, n);
      int answer = referenceAnswer(dir + "/p.cnf");
      ASSERT_NE(answer, -1);
      for (const char *h : {"0", "4", "5"})
        for (const char *cut : {"--cube-depth=2", "--cube-depth=5",
                                "--cube-count=16", "--cube-count=64"}) {
          SCOPED_TRACE("n" + std::to_string(n) + " s" + std::to_string(seed) +
                       " -h " + h + " " + cut);
          RunResult r = runTarvik(
              {"-h", h, cut, "--cubes=" + dir + "/c.icnf", dir + "/p.cnf"},
              dir);
          ASSERT_TRUE(r.status == 0 || r.status == answer) << r.out;
          if (answer != 10 || r.status != 0) continue;
          satChecked++;
          bool found = false;
          for (const auto &cube : readIcnf(dir + "/c.icnf").cubes) {
            Cnf withCube = cnf;
            for (int l : cube) withCube.push_back({l});
            std::ofstream(dir + "/q.cnf") << cnfToText(withCube, n);
            if ((found = referenceAnswer(dir + "/q.cnf") == 10)) break;
          }
          EXPECT_TRUE(found) << "no satisfiable cube";
        }
    }
  EXPECT_GT(satChecked, 10); // the table must hold satisfiable cube runs
}

// The budget rule bounds the cuber's leaves (cubes and refuted leaves) by
// the budget, and on a problem far too hard for the lookahead to refute at
// that depth nearly all of them are cubes.
TEST(CubeCover, BudgetBoundsTheLeaves) {
  std::string dir = makeTempDir();
  std::ofstream(dir + "/p.cnf")
      << cnfToText(randomCnf(7, 300, 1278, 3, 3), 300);
  for (int k : {1, 2, 10, 100, 300}) {
    SCOPED_TRACE(k);
    RunResult r = runTarvik({"--cube-count=" + std::to_string(k),
                             "--cubes=" + dir + "/c.icnf", dir + "/p.cnf"},
                            dir);
    ASSERT_EQ(r.status, 0) << r.out;
    long cubes = 0, refuted = 0;
    size_t at = r.out.find("c Cubes: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "c Cubes: %ld written to %*s %ld",
                     &cubes, &refuted),
              2);
    EXPECT_EQ((long)readIcnf(dir + "/c.icnf").cubes.size(), cubes);
    EXPECT_LE(cubes + refuted, k);
    EXPECT_GE(cubes, k * 3 / 4);
  }
}

// The options' values, the ends a cubing run can have besides cubes, and
// a run without the options answering exactly as before.
TEST(CubeRun, OptionValuesAndEnds) {
  std::string dir = makeTempDir();
  std::ofstream(dir + "/p.cnf") << "p cnf 2 2\n1 2 0\n-1 2 0\n";
  for (const char *bad : {"--cube-count=0", "--cube-count=x", "--cube-depth=-1",
                          "--cubes=", "--cube-count="}) {
    SCOPED_TRACE(bad);
    RunResult r =
        runTarvik({bad, "--cubes=" + dir + "/c.icnf", dir + "/p.cnf"}, dir);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Usage: Tarvik"), std::string::npos) << r.out;
  }

  // The empty clause: unsatisfiable, and the file says so by itself.
  std::ofstream(dir + "/e.cnf") << "p cnf 2 2\n1 2 0\n0\n";
  RunResult e = runTarvik({"--cubes=" + dir + "/e.icnf", dir + "/e.cnf"}, dir);
  EXPECT_EQ(e.status, 20) << e.out;
  EXPECT_EQ(readFile(dir + "/e.icnf"), "p inccnf\n0\n");

  // A time-out leaves open regions unwritten: no file.
  std::ofstream(dir + "/hard.cnf")
      << cnfToText(randomCnf(11, 400, 1704, 3, 3), 400);
  RunResult t = runTarvik({"-t", "1", "--cube-count=100000000",
                           "--cubes=" + dir + "/t.icnf", dir + "/hard.cnf"},
                          dir);
  EXPECT_EQ(t.status, 0) << t.out;
  EXPECT_NE(t.out.find("c Cubing timed out"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("s UNKNOWN\n"), std::string::npos) << t.out;
  EXPECT_NE(access((dir + "/t.icnf").c_str(), F_OK), 0);

  // Without the options the report has no cube line.
  RunResult plain = runTarvik({dir + "/p.cnf"}, dir);
  EXPECT_EQ(plain.status, 10);
  EXPECT_EQ(plain.out.find("Cube"), std::string::npos) << plain.out;
}

} // namespace
