// Incremental input end to end: the built binary solves a "p inccnf" file
// cube by cube, stops at the first satisfiable cube with a model of the
// clauses and that cube, answers UNSAT only when every cube is refuted, and
// agrees with what it wrote itself as a cuber.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/support.h"

namespace {

struct Case {
  const char *name;
  const char *text;
  int status;
  const char *line; // a line the output must hold
};

// (1 or 2) and (-1 or 2) force 2; the cubes fix 1 and 2 in turn.
// clang-format off
const std::vector<Case> kCases = {
    {"second cube satisfiable",
     "c comment\np inccnf\n1 2 0\n-1 2 0\na -2 0\na 1 2 0\na -1 0\n", 10,
     "c Cube 2 of 3:"},
    {"every cube refuted", "p inccnf\n1 2 0\n-1 2 0\na -2 0\na 1 -2 0\n", 20,
     "c Cubes: 2, 2 refuted, 0 not decided in the time limit."},
    {"no cube: the clauses alone", "p inccnf\n1 2 0\n-1\n 2 0\n", 10,
     "c Cube 1 of 1:"},
    {"no cube, unsatisfiable clauses", "p inccnf\n1 0\n-1 0\n", 20,
     "c Cubes: 1, 1 refuted, 0 not decided in the time limit."},
    {"empty cube", "p inccnf\n1 2 0\na 0\n", 10, "c Cube 1 of 1:"},
    {"cube without its 0", "p inccnf\n1 2 0\na 1 2\n", 1,
     "Read a cube line without its closing 0!"},
    {"illegal token", "p inccnf\n1 x 0\na 1 0\n", 1,
     "Read illegal token in incremental file!"},
};
// clang-format on

TEST(Incremental, AnswersCubeByCube) {
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = writeTempFile(c.text, "p.icnf");
    std::string dir = path.substr(0, path.rfind('/'));
    RunResult r = runTarvik({path}, dir);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(std::string(c.line) + "\n"), std::string::npos)
        << r.out;
    if (c.status == 10) {
      EXPECT_NE(r.out.find("s SATISFIABLE\n"), std::string::npos);
    }
    if (c.status == 1) {
      EXPECT_NE(r.out.find("c Problem reading CNF file.\n"), std::string::npos);
    }
  }
}

// The parameter line is found after comments of any length, and plain
// CNF with the same clauses is still read as plain CNF.
TEST(Incremental, FoundAfterLongComments) {
  std::string comments = "c " + std::string(10000, 'x') + "\n";
  for (int i = 0; i < 300; i++) comments += "c comment line\n";
  std::string path =
      writeTempFile(comments + "p inccnf\n1 2 0\n-1 2 0\na -2 0\n", "p.icnf");
  std::string dir = path.substr(0, path.rfind('/'));
  RunResult r = runTarvik({path}, dir);
  EXPECT_EQ(r.status, 20) << r.out;
  EXPECT_NE(r.out.find("c Cubes: 1, 1 refuted"), std::string::npos) << r.out;
  std::string plain = writeTempFile(comments + "p cnf 2 2\n1 2 0\n-1 2 0\n");
  RunResult p = runTarvik({plain}, dir);
  EXPECT_EQ(p.status, 10) << p.out;
  EXPECT_EQ(p.out.find("c Cube"), std::string::npos) << p.out;
}

// A proof does not combine with an incremental problem: the run is refused
// (status 1) and leaves the proof path as it found it, absent or untouched.
TEST(Incremental, RefusedProofLeavesNoFile) {
  std::string path = writeTempFile("p inccnf\n1 2 0\na -2 0\n", "p.icnf");
  std::string dir = path.substr(0, path.rfind('/'));
  RunResult r = runTarvik({"--proof=new.drat", path}, dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("does not combine"), std::string::npos) << r.err;
  EXPECT_NE(access((dir + "/new.drat").c_str(), F_OK), 0) << "file left";
  std::ofstream(dir + "/old.drat") << "kept\n";
  r = runTarvik({"--proof=old.drat", path}, dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(readFile(dir + "/old.drat"), "kept\n");
}

// The model answers the clauses and the satisfiable cube itself.
TEST(Incremental, ModelHoldsTheCube) {
  std::string path = writeTempFile(
      "p inccnf\n1 2 3 0\n-1 -2 0\n-3 -1 0\na -1 -2 -3 0\na 1 0\n", "p.icnf");
  RunResult r = runTarvik({path}, path.substr(0, path.rfind('/')));
  ASSERT_EQ(r.status, 10) << r.out;
  std::vector<int> model = parseModel(r.out);
  EXPECT_TRUE(satisfies({{1, 2, 3}, {-1, -2}, {-3, -1}, {1}}, model)) << r.out;
}

// The cuber's own file read back: the same answer as the plain run and the
// reference solver, and a model of the original problem when satisfiable.
TEST(Incremental, ReadsWhatTheCuberWrote) {
  for (uint64_t seed = 1; seed <= 8; seed++) {
    SCOPED_TRACE(seed);
    int n = 60;
    Cnf cnf = randomCnf(seed * 101, n, (int)(4.26 * n), 3, 3);
    std::string path = writeTempFile(cnfToText(cnf, n));
    std::string dir = path.substr(0, path.rfind('/'));
    RunResult cube =
        runTarvik({"--cube-depth=3", "--cubes=" + dir + "/c.icnf", path}, dir);
    // A cuber that decided wrote the model's path, or no cube at all.
    ASSERT_TRUE(cube.status == 0 || cube.status == 10 || cube.status == 20)
        << cube.out;
    RunResult r = runTarvik({dir + "/c.icnf"}, dir);
    RunResult plain = runTarvik({path}, dir);
    EXPECT_EQ(r.status, plain.status) << r.out;
    int ref = referenceAnswer(path);
    if (ref != -1) {
      EXPECT_EQ(r.status, ref);
    }
    if (r.status == 10) {
      EXPECT_TRUE(satisfies(cnf, parseModel(r.out)));
    }
  }
}

} // namespace
