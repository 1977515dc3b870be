// The cube-and-conquer runner end to end, through GNU parallel on this
// machine: its answer equals the plain solver's on generated problems with
// every conqueror, every model it prints satisfies the input, and a job
// that fails or is lost, or a model that does not hold, gives UNKNOWN,
// never UNSAT.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/compressors.h"
#include "support/support.h"

namespace {

std::string runner() { return std::string(TARVIK_TOOLS_DIR) + "/tarvik-cnc"; }

RunResult cnc(const std::vector<std::string> &args, const std::string &cwd) {
  std::vector<std::string> argv{runner()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, cwd, 300);
}

// The stand-in's first line when it cubes with the real tarvik.
const std::string cubeWithTarvik =
    "case \"$1\" in --cube*) exec " TARVIK_BIN " \"$@\" ;; esac\n";

// A bash script dir/name running `script`, made executable; its path.
std::string standIn(const std::string &dir, const std::string &name,
                    const std::string &script) {
  std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/usr/bin/env bash\n" << script;
  chmod(path.c_str(), 0755);
  return path;
}

// A stand-in for tarvik: cubes with the real one, and as a conqueror does
// what `body` says (a shell snippet) the first time, then runs the real one.
std::string fakeTarvik(const std::string &dir, const std::string &body) {
  return standIn(dir, "fake-tarvik",
                 cubeWithTarvik + "if mkdir " + dir +
                     "/once 2>/dev/null; then\n" + body +
                     "\nfi\nexec " TARVIK_BIN " \"$@\"\n");
}

struct Problem {
  std::string name;
  Cnf cnf;
  int nvars;
};

std::vector<Problem> problems() {
  std::vector<Problem> ps;
  for (uint64_t seed = 1; seed <= 3; seed++)
    ps.push_back({"3sat 100 s" + std::to_string(seed),
                  randomCnf(seed * 17, 100, 426, 3, 3), 100});
  ps.push_back({"php 6/5", pigeonHole(6, 5), 30});
  ps.push_back({"php 5/5", pigeonHole(5, 5), 25});
  return ps;
}

bool haveParallel() { return !findOnPath("parallel").empty(); }

TEST(CubeAndConquer, AnswersAsThePlainSolverWithEachConqueror) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  int conquered[2] = {0, 0};
  for (const auto &p : problems()) {
    std::string path = writeTempFile(cnfToText(p.cnf, p.nvars));
    std::string dir = path.substr(0, path.rfind('/'));
    int plain = runTarvik({path}, dir).status;
    ASSERT_TRUE(plain == 10 || plain == 20);
    for (const char *c : {"cadical", "minisat", "tarvik"}) {
      if (std::string(c) != "tarvik" && findOnPath(c).empty()) continue;
      SCOPED_TRACE(p.name + " " + c);
      // Two decisions deep: the lookahead seldom decides these before.
      RunResult r = cnc(
          {"--jobs=2", "--cube-depth=2", std::string("--conqueror=") + c, path},
          dir);
      EXPECT_EQ(r.status, plain) << r.out << r.err;
      if (r.status == 10) {
        EXPECT_TRUE(satisfies(p.cnf, parseModel(r.out))) << r.out;
        EXPECT_NE(r.out.find("\ns SATISFIABLE\n"), std::string::npos);
      }
      if (r.status == 20) {
        EXPECT_NE(r.out.find("\ns UNSATISFIABLE\n"), std::string::npos);
      }
      if (r.out.find(" while cubing") == std::string::npos) {
        EXPECT_NE(r.out.find(" cubes done, "), std::string::npos) << r.out;
        conquered[r.status == 10]++;
      }
    }
  }
  EXPECT_GT(conquered[0], 0); // UNSAT answers by the conquerors
  EXPECT_GT(conquered[1], 0); // SAT answers by the conquerors
}

// The ssh path of GNU parallel, with this machine as the only host.
TEST(CubeAndConquer, HostsFile) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  std::ofstream(dir + "/hosts") << "2/:\n";
  RunResult r = cnc({"--hosts=" + dir + "/hosts", "--cube-count=8",
                     "--conqueror=tarvik", path},
                    dir);
  EXPECT_EQ(r.status, 20) << r.out << r.err;
}

// Jobs that never come back whole: the answer is UNKNOWN with exit 0.
TEST(CubeAndConquer, FailedOrLostJobIsUnknown) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  struct Case {
    const char *name, *body;
  };
  const std::vector<Case> cases = {
      {"conqueror killed", "kill -9 $$"},
      {"job killed", "kill -9 $(ps -o ppid= -p $PPID)"},
      {"conqueror error", "exit 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
    std::string dir = path.substr(0, path.rfind('/'));
    RunResult r = cnc({"--jobs=2", "--cube-count=8", "--conqueror=tarvik",
                       "--tarvik=" + fakeTarvik(dir, c.body), path},
                      dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\ns UNKNOWN\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("UNSATISFIABLE"), std::string::npos) << r.out;
  }
}

// A conqueror's model that breaks a clause is not printed as an answer.
TEST(CubeAndConquer, WrongModelIsNotAnAnswer) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  // Satisfiable, and cubed: every cube's run is faked to claim SAT with
  // the all-false model, which breaks the positive clauses.
  Cnf cnf = randomCnf(5, 100, 380, 3, 3);
  cnf.push_back({1, 2, 3});
  std::string path = writeTempFile(cnfToText(cnf, 100));
  std::string dir = path.substr(0, path.rfind('/'));
  std::string fake = standIn(
      dir, "fake-tarvik",
      cubeWithTarvik + "echo 's SATISFIABLE'; echo 'v -1 -2 -3 0'; exit 10\n");
  RunResult r = cnc({"--jobs=2", "--cube-depth=3", "--conqueror=tarvik",
                     "--tarvik=" + fake, path},
                    dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("does not satisfy the problem"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\ns UNKNOWN\n"), std::string::npos) << r.out;
}

// Each job solves the clauses with its cube's literals as unit clauses: the
// conqueror's input ends with exactly one cube's units. The work folder's
// name holds a blank, which must reach the jobs as one word.
TEST(CubeAndConquer, EachJobSolvesOneCubeAsUnits) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  std::string fake =
      standIn(dir, "copying-tarvik",
              cubeWithTarvik + "cp \"$1\" $(mktemp " + dir +
                  "/input.XXXXXX)\nexec " TARVIK_BIN " \"$@\"\n");
  RunResult r =
      cnc({"--jobs=2", "--cube-depth=3", "--conqueror=tarvik", "--keep",
           "--workdir=" + dir + "/work dir", "--tarvik=" + fake, path},
          dir);
  ASSERT_EQ(r.status, 20) << r.out << r.err;
  std::string cubes = readFile(dir + "/work dir/cubes.icnf");
  std::vector<std::string> expected, seen;
  for (const auto &line : splitLines(cubes)) {
    if (line.rfind("a ", 0) != 0) continue;
    std::string units;
    std::istringstream ls(line.substr(2));
    for (int l; ls >> l && l != 0;) units += std::to_string(l) + " 0\n";
    expected.push_back(units);
  }
  ASSERT_GE(expected.size(), 2u) << cubes;
  RunResult ls = runProgram({"/bin/sh", "-c", "ls input.*"}, dir);
  for (const auto &name : splitLines(ls.out)) {
    std::string text = readFile(dir + "/" + name);
    int vars = 0, clauses = 0;
    ASSERT_EQ(sscanf(text.c_str(), "p cnf %d %d", &vars, &clauses), 2);
    EXPECT_EQ(clauses, (int)pigeonHole(6, 5).size() + 3); // depth 3
    bool one = false;
    for (const auto &units : expected)
      if (text.size() >= units.size() &&
          text.compare(text.size() - units.size(), units.size(), units) == 0)
        one = true;
    EXPECT_TRUE(one) << text;
    seen.push_back(name);
  }
  EXPECT_EQ(seen.size(), expected.size()) << ls.out;
}

// --heuristic and --engine reach the cuber and every tarvik conqueror as
// tarvik's options, and the answer stays the plain solver's, satisfiable
// (its model checked) or not.
TEST(CubeAndConquer, OptionsReachCuberAndConquerors) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  struct Row {
    const char *option, *passed;
  };
  const Row rows[] = {{"--heuristic=3", " -h 3 "},
                      {"--engine=lookahead", " --engine=lookahead "}};
  for (const Row &row : rows)
    for (int holes : {5, 6}) {
      SCOPED_TRACE(std::string(row.option) + " php " +
                   std::to_string(holes + 1) + "/" + std::to_string(holes));
      Cnf php = pigeonHole(holes + 1, holes);
      if (holes == 5) php.pop_back(); // one conflict clause fewer: satisfiable
      std::string path = writeTempFile(cnfToText(php, (holes + 1) * holes));
      std::string dir = path.substr(0, path.rfind('/'));
      std::string fake = standIn(dir, "logging-tarvik",
                                 "echo \"$*\" >>" + dir +
                                     "/calls\nexec " TARVIK_BIN " \"$@\"\n");
      RunResult r = cnc({"--jobs=2", "--cube-depth=3", "--conqueror=tarvik",
                         row.option, "--tarvik=" + fake, path},
                        dir);
      int plain = runTarvik({path}, dir).status;
      ASSERT_EQ(r.status, plain) << r.out << r.err;
      if (r.status == 10) {
        EXPECT_TRUE(satisfies(php, parseModel(r.out))) << r.out;
      }
      int cubers = 0, conquerors = 0;
      for (const auto &call : splitLines(readFile(dir + "/calls"))) {
        SCOPED_TRACE(call);
        EXPECT_NE((" " + call + " ").find(row.passed), std::string::npos);
        (call.find("--cubes=") != std::string::npos ? cubers : conquerors)++;
      }
      EXPECT_EQ(cubers, 1);
      if (r.status == 20) {
        EXPECT_GE(conquerors, 2);
      }
    }
}

// A conqueror that sleeps `seconds` before the real one, on every cube.
std::string slowTarvik(const std::string &dir, const char *seconds) {
  return standIn(dir, "slow-tarvik",
                 cubeWithTarvik + "sleep " + seconds +
                     "\nexec " TARVIK_BIN " \"$@\"\n");
}

// The progress lines follow the cubes as they finish, not once at the end:
// one conqueror at a time, each cube taking over a second, gives a line
// per cube or so, with the count of cubes done rising to all of them.
TEST(CubeAndConquer, ProgressLinesFollowFinishedCubes) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  RunResult r = cnc({"--jobs=1", "--cube-depth=3", "--conqueror=tarvik",
                     "--tarvik=" + slowTarvik(dir, "1.1"), path},
                    dir);
  ASSERT_EQ(r.status, 20) << r.out << r.err;
  int total = -1;
  std::vector<int> done;
  for (const auto &line : splitLines(r.out)) {
    int a = 0, b = 0;
    if (sscanf(line.c_str(), "c tarvik-cnc: %d cubes done, %d left", &a, &b) ==
        2) {
      EXPECT_EQ(a + b, total) << line;
      done.push_back(a);
    } else if (sscanf(line.c_str(), "c tarvik-cnc: %d cubes, conqueror", &a) ==
               1) {
      total = a;
    }
  }
  ASSERT_GE(total, 3) << r.out;
  ASSERT_GE(done.size(), 2u) << r.out;
  EXPECT_LT(done.front(), total) << r.out;
  for (size_t i = 1; i < done.size(); i++) EXPECT_GT(done[i], done[i - 1]);
  EXPECT_EQ(done.back(), total) << r.out;
}

// The first satisfiable cube ends the run: the other cubes' conquerors
// sleep for minutes, and the answer comes long before.
TEST(CubeAndConquer, FirstSatisfiableCubeStopsTheOthers) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  Cnf cnf = randomCnf(5, 100, 380, 3, 3);
  std::string path = writeTempFile(cnfToText(cnf, 100));
  std::string dir = path.substr(0, path.rfind('/'));
  std::string fake =
      standIn(dir, "one-sat-tarvik",
              cubeWithTarvik + "pwd >>" + dir +
                  "/folders\nout=$(" TARVIK_BIN
                  " \"$@\"); st=$?\nif [ $st = 10 ] && mkdir " +
                  dir + "/once 2>/dev/null; then echo \"$out\"; exit 10; fi\n" +
                  "exec sleep 200\n");
  // Each conqueror runs in its job's cube folder; the stopped jobs' folders
  // are gone when the runner ends.
  auto start = std::chrono::steady_clock::now();
  RunResult r = cnc({"--jobs=16", "--cube-depth=3", "--conqueror=tarvik",
                     "--tarvik=" + fake, path},
                    dir);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  ASSERT_EQ(r.status, 10) << r.out << r.err;
  EXPECT_TRUE(satisfies(cnf, parseModel(r.out))) << r.out;
  EXPECT_NE(r.out.find(" cubes done, "), std::string::npos) << r.out;
  EXPECT_LT(seconds, 100) << r.out;
  std::vector<std::string> folders = splitLines(readFile(dir + "/folders"));
  ASSERT_GE(folders.size(), 2u);
  for (const std::string &f : folders) {
    struct stat st;
    EXPECT_NE(stat(f.c_str(), &st), 0) << f << " left behind";
  }
}

TEST(CubeAndConquer, UsageErrors) {
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{},
                                             {"--conqueror=glucose", "x.cnf"},
                                             {"--jobs=0", "x.cnf"},
                                             {"--heuristic=x", "x.cnf"},
                                             {"--nonsense", "x.cnf"},
                                             {"missing.cnf"}}) {
    std::string dir = makeTempDir();
    std::ofstream(dir + "/x.cnf") << "p cnf 1 1\n1 0\n";
    RunResult r = cnc(args, dir);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("usage: tarvik-cnc"), std::string::npos) << r.err;
  }
}

} // namespace
