// The cube-and-conquer runner end to end: the lookahead conquerors that
// take many cubes per process from a shared queue (threads or processes of
// this machine), the one-run-per-cube conquerors through GNU parallel, and
// Slurm through stand-ins for its commands. Its answer equals the plain
// solver's on generated problems with every conqueror, every model it
// prints satisfies the input as tarvik reads it (tarvik --check-model), a
// job that fails or is lost, or a model that does not hold, gives UNKNOWN,
// never UNSAT, and a stop signal ends every process and job it started.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/compressors.h"
#include "support/support.h"

namespace {

RunResult cnc(const std::vector<std::string> &args, const std::string &cwd) {
  std::vector<std::string> argv{runnerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, cwd, 300);
}

// The stand-in's first line: it cubes and checks models with the real
// tarvik.
const std::string cubeWithTarvik = "case \"$1\" in --cube* | --check-model=*) "
                                   "exec " TARVIK_BIN " \"$@\" ;; esac\n";

// A bash script dir/name running `script`, made executable; its path.
std::string standIn(const std::string &dir, const std::string &name,
                    const std::string &script) {
  std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/usr/bin/env bash\n" << script;
  chmod(path.c_str(), 0755);
  return path;
}

// A stand-in for tarvik: cubes with the real one, and as a conqueror does
// what `body` says (a shell snippet) the first time, then runs the real one;
// the other conquerors first run `others`.
std::string fakeTarvik(const std::string &dir, const std::string &body,
                       const std::string &others = "") {
  return standIn(dir, "fake-tarvik",
                 cubeWithTarvik + "if mkdir " + dir +
                     "/once 2>/dev/null; then\n" + body + "\nfi\n" + others +
                     "\nexec " TARVIK_BIN " \"$@\"\n");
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
    // tarvik twice: the lookahead engine's queue of cubes (threads and
    // processes) and the default engine's run per cube.
    const std::vector<std::vector<std::string>> conquerors = {
        {"--conqueror=cadical"},
        {"--conqueror=minisat"},
        {"--conqueror=tarvik"},
        {"--conqueror=tarvik", "--workers=processes"},
        {"--conqueror=tarvik", "--engine=closure"}};
    for (const auto &c : conquerors) {
      std::string name = c[0].substr(12);
      if (name != "tarvik" && findOnPath(name).empty()) continue;
      SCOPED_TRACE(p.name + " " + c.back());
      // Two decisions deep: the lookahead seldom decides these before.
      std::vector<std::string> args = {"--jobs=2", "--cube-depth=2"};
      args.insert(args.end(), c.begin(), c.end());
      args.push_back(path);
      RunResult r = cnc(args, dir);
      EXPECT_EQ(r.status, plain) << r.out << r.err;
      if (r.status == 10) {
        EXPECT_TRUE(satisfies(p.cnf, parseModel(r.out))) << r.out;
        EXPECT_NE(r.out.find("\ns SATISFIABLE\n"), std::string::npos);
      }
      if (r.status == 20) {
        EXPECT_NE(r.out.find("\ns UNSATISFIABLE\n"), std::string::npos);
      }
      if (r.out.find(" while cubing") == std::string::npos) {
        EXPECT_NE(r.out.find(r.status == 10 ? " satisfiable (" : " refuted ("),
                  std::string::npos)
            << r.out;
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

// Jobs that never come back whole: the answer is UNKNOWN with exit 0. The
// first conqueror started fails; with the lookahead engine's processes the
// other one goes on, but the cubes the failed one claimed stay unanswered.
TEST(CubeAndConquer, FailedOrLostJobIsUnknown) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  // A lookahead conqueror's claim of the queue's next cube (its third
  // argument names the queue), as the queue's own claims are made; the
  // other conquerors start once it is made.
  const std::string claimOneCube =
      "q=${3#--cube-queue=}; touch $q/next\n"
      "(flock 9; n=$(cat $q/next); n=${n%% *}; echo $((${n:-0} + 1)) "
      ">$q/next) 9<$q/next; touch $q/claimed\n";
  const std::string afterTheClaim =
      "case $3 in --cube-queue=*) while [ ! -e ${3#--cube-queue=}/claimed ]; "
      "do sleep 0.05; done ;; esac";
  struct Case {
    std::string name, body, workers;
  };
  const std::vector<Case> cases = {
      {"conqueror killed", "kill -9 $$", "--engine=closure"},
      {"job killed", "kill -9 $(ps -o ppid= -p $PPID)", "--engine=closure"},
      {"conqueror error", "exit 1", "--engine=closure"},
      {"queue conqueror killed", claimOneCube + "kill -9 $$",
       "--workers=processes"},
      {"queue conqueror error", claimOneCube + "exit 1", "--workers=processes"},
      {"the one process killed", "kill -9 $$", "--workers=threads"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
    std::string dir = path.substr(0, path.rfind('/'));
    std::string fake = fakeTarvik(
        dir, c.body, c.workers == "--workers=processes" ? afterTheClaim : "");
    RunResult r = cnc({"--jobs=2", "--cube-count=8", "--conqueror=tarvik",
                       c.workers, "--tarvik=" + fake, path},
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
  // A lookahead conqueror also records its first cube as SAT in the queue.
  Cnf cnf = randomCnf(5, 100, 380, 3, 3);
  cnf.push_back({1, 2, 3});
  for (const char *engine : {"--engine=closure", "--engine=lookahead"}) {
    SCOPED_TRACE(engine);
    std::string path = writeTempFile(cnfToText(cnf, 100));
    std::string dir = path.substr(0, path.rfind('/'));
    std::string fake =
        standIn(dir, "fake-tarvik",
                cubeWithTarvik +
                    "case $3 in --cube-queue=*) echo 1 SAT "
                    ">>${3#--cube-queue=}/done.fake ;; esac\n"
                    "echo 's SATISFIABLE'; echo 'v -1 -2 -3 0'; exit 10\n");
    RunResult r = cnc({"--jobs=2", "--cube-depth=3", "--conqueror=tarvik",
                       engine, "--tarvik=" + fake, path},
                      dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("does not satisfy the problem"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\ns UNKNOWN\n"), std::string::npos) << r.out;
  }
}

// Each job of a conqueror run per cube solves the clauses with its cube's
// literals as unit clauses: the conqueror's input ends with exactly one
// cube's units. The work folder's name holds a blank, which must reach the
// jobs as one word.
TEST(CubeAndConquer, EachJobSolvesOneCubeAsUnits) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  std::string fake =
      standIn(dir, "copying-tarvik",
              cubeWithTarvik + "cp \"${@: -1}\" $(mktemp " + dir +
                  "/input.XXXXXX)\nexec " TARVIK_BIN " \"$@\"\n");
  RunResult r = cnc(
      {"--jobs=2", "--cube-depth=3", "--conqueror=tarvik", "--engine=closure",
       "--keep", "--workdir=" + dir + "/work dir", "--tarvik=" + fake, path},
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
        if (call.rfind("--check-model=", 0) == 0) continue; // no search
        EXPECT_NE((" " + call + " ").find(row.passed), std::string::npos);
        (call.find("--cubes=") != std::string::npos ? cubers : conquerors)++;
      }
      EXPECT_EQ(cubers, 1);
      // -h means the default engine: a run per cube; the lookahead engine's
      // cubes go to one process of two threads.
      if (row.passed == std::string(" -h 3 ") && r.status == 20) {
        EXPECT_GE(conquerors, 2);
      }
      if (row.passed != std::string(" -h 3 ") &&
          r.out.find(" while cubing") == std::string::npos) {
        EXPECT_EQ(conquerors, 1);
        EXPECT_NE(readFile(dir + "/calls").find(" --jobs=2 "),
                  std::string::npos);
      }
    }
}

// The lookahead conquerors of this machine share one queue: between them
// every cube is answered exactly once, by threads of one process or by
// processes.
TEST(CubeAndConquer, QueueConquerorsAnswerEachCubeOnce) {
  std::string path = writeTempFile(cnfToText(pigeonHole(7, 6), 42));
  std::string dir = path.substr(0, path.rfind('/'));
  for (const char *workers : {"--workers=threads", "--workers=processes"}) {
    SCOPED_TRACE(workers);
    std::string work = dir + "/" + (workers + 10);
    RunResult r = cnc({"--jobs=3", "--cube-depth=5", "--conqueror=tarvik",
                       workers, "--keep", "--workdir=" + work, path},
                      dir);
    ASSERT_EQ(r.status, 20) << r.out << r.err;
    int total = countOf(readFile(work + "/cubes.icnf"), "\na ");
    ASSERT_GE(total, 8);
    EXPECT_NE(r.out.find("all " + std::to_string(total) + " cubes refuted"),
              std::string::npos)
        << r.out;
    expectEachCubeRefutedOnce(work + "/queue", total);
  }
}

// A stand-in for the lookahead conqueror's processes: each claims cube
// after cube from the queue (its third argument) as the real one does and
// answers each UNSAT after `seconds`.
std::string slowQueueTarvik(const std::string &dir, const char *seconds) {
  return standIn(
      dir, "slow-queue-tarvik",
      cubeWithTarvik +
          "q=${3#--cube-queue=}; total=$(grep -c '^a ' \"${@: -1}\")\n"
          "touch $q/next\n"
          "while :; do\n"
          "  n=$( (flock 9; n=$(cat $q/next); n=${n%% *}; n=${n:-0}\n"
          "    [ $n -lt $total ] && echo $((n + 1)) >$q/next; echo $n) "
          "9<$q/next)\n"
          "  [ $n -lt $total ] || break\n"
          "  sleep " +
          seconds +
          "\n"
          "  echo \"$((n + 1)) UNSAT\" >>$q/done.fake.$$\n"
          "done\n"
          "echo 's UNSATISFIABLE'; exit 20\n");
}

// A conqueror that sleeps `seconds` before the real one, on every cube.
std::string slowTarvik(const std::string &dir, const char *seconds) {
  return standIn(dir, "slow-tarvik",
                 cubeWithTarvik + "sleep " + seconds +
                     "\nexec " TARVIK_BIN " \"$@\"\n");
}

// The progress lines on standard error of a run: cubes solved, their
// total, seconds elapsed and projected. They must rise to every cube, one
// line per step, with the time going on; the solution output stays free of
// them.
void expectProgress(const RunResult &r) {
  int total = -1;
  for (const auto &line : splitLines(r.out))
    if (sscanf(line.c_str(), "c tarvik-cnc: %d cubes, conqueror", &total) == 1)
      break;
  ASSERT_GE(total, 3) << r.out;
  EXPECT_EQ(r.out.find("cubes solved"), std::string::npos) << r.out;
  std::vector<int> done;
  std::vector<double> elapsed;
  for (const auto &line : splitLines(r.err)) {
    int d = 0, t = 0, pct = 0;
    double e = 0, projected = 0;
    if (sscanf(line.c_str(),
               "tarvik-cnc: %d/%d cubes solved (%d%%), %lf s elapsed, %lf s "
               "projected",
               &d, &t, &pct, &e, &projected) != 5)
      continue;
    SCOPED_TRACE(line);
    EXPECT_EQ(t, total);
    EXPECT_EQ(pct, 100 * d / t);
    EXPECT_GE(projected + 0.05, e);
    done.push_back(d);
    elapsed.push_back(e);
  }
  ASSERT_GE(done.size(), 2u) << r.err;
  EXPECT_LT(done.front(), total) << r.err;
  for (size_t i = 1; i < done.size(); i++) {
    EXPECT_GT(done[i], done[i - 1]);
    EXPECT_GE(elapsed[i], elapsed[i - 1]);
  }
  EXPECT_EQ(done.back(), total) << r.err;
  EXPECT_GT(elapsed.back(), elapsed.front()) << r.err;
}

// The progress lines follow the cubes as they finish, not once at the end:
// one conqueror run per cube at a time, each taking over a second, gives a
// line per cube.
TEST(CubeAndConquer, ProgressLinesFollowFinishedCubes) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  RunResult r =
      cnc({"--jobs=1", "--cube-depth=3", "--conqueror=tarvik",
           "--engine=closure", "--tarvik=" + slowTarvik(dir, "1.1"), path},
          dir);
  ASSERT_EQ(r.status, 20) << r.out << r.err;
  expectProgress(r);
}

// The lookahead conquerors' progress comes from the queue's answers as
// they are written: two processes, each cube taking a third of a second.
TEST(CubeAndConquer, ProgressLinesFollowTheQueue) {
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  RunResult r = cnc({"--jobs=2", "--cube-depth=3", "--conqueror=tarvik",
                     "--workers=processes",
                     "--tarvik=" + slowQueueTarvik(dir, "0.35"), path},
                    dir);
  ASSERT_EQ(r.status, 20) << r.out << r.err;
  expectProgress(r);
}

// A run whose conquerors, all but the first to find a model, sleep for
// minutes: the answer is a cube's model of cnf, well before they wake.
void expectQuickModel(const Cnf &cnf, const std::string &dir,
                      const std::vector<std::string> &args) {
  auto start = std::chrono::steady_clock::now();
  RunResult r = cnc(args, dir);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  ASSERT_EQ(r.status, 10) << r.out << r.err;
  EXPECT_TRUE(satisfies(cnf, parseModel(r.out))) << r.out;
  EXPECT_NE(r.out.find(" satisfiable ("), std::string::npos) << r.out;
  EXPECT_LT(seconds, 100) << r.out;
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
  expectQuickModel(cnf, dir,
                   {"--jobs=16", "--cube-depth=3", "--conqueror=tarvik",
                    "--engine=closure", "--tarvik=" + fake, path});
  std::vector<std::string> folders = splitLines(readFile(dir + "/folders"));
  ASSERT_GE(folders.size(), 2u);
  for (const std::string &f : folders) {
    struct stat st;
    EXPECT_NE(stat(f.c_str(), &st), 0) << f << " left behind";
  }
}

// A satisfiable cube ends the lookahead conquerors' run at once: one
// process finds the model, the others (which never look at the queue's stop
// file) are ended by the runner, and none outlives it.
TEST(CubeAndConquer, SatisfiableCubeEndsTheOtherProcesses) {
  Cnf cnf = randomCnf(5, 100, 380, 3, 3);
  std::string path = writeTempFile(cnfToText(cnf, 100));
  std::string dir = path.substr(0, path.rfind('/'));
  mkdir((dir + "/pids").c_str(), 0755);
  std::string fake = fakeTarvik(dir, "exec " TARVIK_BIN " \"$@\"",
                                "echo $$ >$(mktemp " + dir +
                                    "/pids/p.XXXXXX)\nexec sleep 200");
  expectQuickModel(cnf, dir,
                   {"--jobs=3", "--cube-depth=3", "--conqueror=tarvik",
                    "--workers=processes", "--tarvik=" + fake, path});
  std::vector<std::string> pids =
      splitLines(runProgram({"/bin/sh", "-c", "cat pids/*"}, dir).out);
  EXPECT_EQ(pids.size(), 2u);
  for (const auto &p : pids) {
    std::string stat = readFile("/proc/" + p + "/stat");
    EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos)
        << p << " outlived the run";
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

// ------------------------------------------------------------ model check

// tarvik --check-model=FILE judges the model on FILE's v lines against the
// problem as the solver's reader reads it, and solves nothing.
TEST(ModelCheck, JudgesTheModelAgainstTheProblemAsRead) {
  // A comment after a clause's 0, an indented comment line, a clause over
  // two lines, a % trailer with text after it: clauses (1 -2) (2 3 -4)
  // (-1 4) (3).
  const std::string problem = "c every form the reader takes\n"
                              "p cnf 4 4\n"
                              "1 -2 0 c a note after the clause\n"
                              "   c an indented comment\n"
                              "2 3\n"
                              " -4 0\n"
                              "-1 4 0 3 0\n"
                              "%\n"
                              "junk 1 0\n";
  struct Case {
    const char *name, *problem, *model;
    int status;
    const char *says;
  };
  const std::vector<Case> cases = {
      {"satisfied", nullptr, "c solver output\ns SATISFIABLE\nv 1 2\nv 3 4 0\n",
       0, "satisfies every clause of problem.cnf"},
      {"variables the problem lacks", nullptr, "v 1 2 3 4 9 -12 0\n", 0,
       "satisfies every clause"},
      {"a clause broken", nullptr, "v 1 2 -3 4 0\n", 1,
       "does not satisfy the clause 3 0 of problem.cnf"},
      {"a variable left out", nullptr, "v 1 2 4 0\n", 1,
       "does not satisfy the clause 3 0"},
      {"both values", nullptr, "v 1 -1 2 3 4 0\n", 1,
       "sets a variable both true and false"},
      {"no closing 0", nullptr, "v 1 2 3 4\n", 1, "has no closing 0"},
      {"not a number", nullptr, "v 1 2 x 3 4 0\n", 1, "with a non-number"},
      {"literals after the 0", nullptr, "v 1 2 3 4 0\nv 1 0\n", 1,
       "goes on after its closing 0"},
      {"no model", nullptr, "s SATISFIABLE\n", 1, "has no closing 0"},
      {"an empty clause", "p cnf 2 2\n1 0\n0\n", "v 1 0\n", 1,
       "holds an empty clause"},
      {"unreadable problem", "p cnf 2 1\n1 x 0\n", "v 1 0\n", 1,
       "c Problem reading CNF file."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = writeTempFile(c.problem ? c.problem : problem);
    std::string dir = path.substr(0, path.rfind('/'));
    std::ofstream(dir + "/model") << c.model;
    RunResult r = runTarvik({"--check-model=model", "problem.cnf"}, dir);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("s SATISFIABLE"), std::string::npos) << r.out;
    struct stat st;
    EXPECT_NE(stat((dir + "/timetable.dat").c_str(), &st), 0);
  }

  std::string path = writeTempFile(compressWith("gzip", problem), "p.cnf.gz");
  std::string dir = path.substr(0, path.rfind('/'));
  std::ofstream(dir + "/model") << "v 1 2 3 4 0\n";
  RunResult r = runTarvik({"--check-model=model", "p.cnf.gz"}, dir);
  EXPECT_EQ(r.status, 0) << "compressed: " << r.out << r.err;
  r = runTarvik({"--check-model=absent", "p.cnf.gz"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("c The model in absent cannot be opened: No such file"),
            std::string::npos)
      << r.out;
  r = runTarvik({"--check-model=model", "--cubes=c.icnf", "p.cnf.gz"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("does not combine"), std::string::npos) << r.err;
}

// The runner checks models with that same reader: a problem written with a
// comment after each clause and indented comment lines, which the solver
// reads as its clauses alone, is answered SAT.
TEST(CubeAndConquer, ModelIsCheckedAgainstTheProblemAsTarvikReadsIt) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  Cnf cnf = randomCnf(5, 100, 380, 3, 3);
  std::string text = "c trailing comments\np cnf 100 380\n";
  for (size_t i = 0; i < cnf.size(); i++) {
    if (i % 10 == 0) text += "   c indented\n";
    for (int l : cnf[i]) text += std::to_string(l) + " ";
    text += "0 c clause " + std::to_string(i + 1) + "\n";
  }
  std::string path = writeTempFile(text);
  std::string dir = path.substr(0, path.rfind('/'));
  ASSERT_EQ(runTarvik({path}, dir).status, 10);
  RunResult r =
      cnc({"--jobs=2", "--cube-depth=3", "--conqueror=tarvik", path}, dir);
  EXPECT_EQ(r.status, 10) << r.out << r.err;
  EXPECT_TRUE(satisfies(cnf, parseModel(r.out))) << r.out;
  EXPECT_NE(r.out.find(" satisfiable ("), std::string::npos) << r.out;
}

// ------------------------------------------------------------ stopping

// The runner as a child of this test, leading a session of its own: what it
// starts (GNU parallel, the jobs, the conquerors) stays in that session, so
// the session shows whatever outlived it. Standard output and error go to
// outPath; the signals keep their default actions.
struct Runner {
  pid_t pid = -1;
  std::string outPath;
};

Runner startRunner(const std::vector<std::string> &args,
                   const std::string &cwd) {
  Runner r;
  r.outPath = makeTempDir() + "/out";
  std::string path = runnerPath();
  r.pid = fork();
  if (r.pid == 0) {
    setsid();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    int o = open(r.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int n = open("/dev/null", O_RDONLY);
    if (chdir(cwd.c_str()) != 0 || o < 0 || n < 0) _exit(126);
    dup2(o, 1);
    dup2(o, 2);
    dup2(n, 0);
    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return r;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// The exit status (or 128 + signal); -1 when the runner has not ended
// within the timeout (it is then killed).
int waitForExit(pid_t pid, double timeout) {
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (secondsSince(start) > timeout) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Fields of /proc/PID/stat after the command name: state, parent, group,
// session, ...; empty when there is no such process.
std::vector<std::string> procStat(pid_t pid) {
  std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream in(text.substr(close + 1));
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

// Still running: a zombie waiting for its parent has ended.
bool alive(pid_t pid) {
  std::vector<std::string> f = procStat(pid);
  return !f.empty() && f[0] != "Z";
}

// The live processes of session sid.
std::vector<pid_t> sessionMembers(pid_t sid) {
  std::vector<pid_t> members;
  DIR *d = opendir("/proc");
  if (!d) return members;
  while (struct dirent *e = readdir(d)) {
    pid_t pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::vector<std::string> f = procStat(pid);
    if (f.size() > 3 && f[0] != "Z" && atoi(f[3].c_str()) == sid)
      members.push_back(pid);
  }
  closedir(d);
  return members;
}

// The numbers in the files of dir (one PID each); waits at most timeout
// seconds until there are at least `count` of them.
std::vector<pid_t> recordedPids(const std::string &dir, size_t count,
                                double timeout) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    RunResult ls = runProgram({"/bin/sh", "-c", "cat ./* 2>/dev/null"}, dir);
    std::vector<pid_t> pids;
    for (const auto &l : splitLines(ls.out))
      if (atoi(l.c_str()) > 0) pids.push_back(atoi(l.c_str()));
    if (pids.size() >= count || secondsSince(start) > timeout) return pids;
    usleep(50000);
  }
}

// A stand-in tarvik that records its PID in dir/pids and then sleeps for
// minutes: as the cuber (it stands for a long cubing) or as every
// conqueror, cubing with the real one.
std::string sleepingTarvik(const std::string &dir, bool cubing) {
  mkdir((dir + "/pids").c_str(), 0755);
  std::string record =
      "echo $$ >$(mktemp " + dir + "/pids/p.XXXXXX)\nexec sleep 200\n";
  return standIn(dir, "sleeping-tarvik",
                 cubing ? "case \"$1\" in --cube*)\n" + record +
                              ";;\nesac\nexec " TARVIK_BIN " \"$@\"\n"
                        : cubeWithTarvik + record);
}

// Killed by its PID with TERM, INT or HUP, or at the end of its --time,
// while cubing or while the conquerors run, the runner stops every process
// it started before it exits: it reports the stop, answers UNKNOWN with
// status 0, and leaves nothing running in its session and no work folder
// behind.
TEST(CubeAndConquer, StopSignalEndsEveryProcessItStarted) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel not installed";
  // The conquerors: two runs of GNU parallel's (one per cube), two
  // lookahead processes, or one lookahead process of two threads. A signal
  // of 0 is --time=3 instead.
  struct Case {
    int sig;
    const char *name;
    bool cubing;
    const char *conquerors;
    size_t count;
  };
  const Case cases[] = {{SIGTERM, "SIGTERM", false, "--engine=closure", 2},
                        {SIGINT, "SIGINT", false, "--workers=processes", 2},
                        {SIGHUP, "SIGHUP", false, "--workers=threads", 1},
                        {SIGTERM, "SIGTERM", true, "--workers=threads", 1},
                        {0, "--time", false, "--engine=closure", 2},
                        {0, "--time", false, "--workers=processes", 2},
                        {0, "--time", true, "--workers=threads", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) +
                 (c.cubing ? " cubing " : " conquering ") + c.conquerors);
    std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
    std::string dir = path.substr(0, path.rfind('/'));
    std::vector<std::string> args = {"--jobs=2",
                                     "--cube-depth=3",
                                     "--conqueror=tarvik",
                                     c.conquerors,
                                     "--workdir=" + dir + "/work",
                                     "--tarvik=" +
                                         sleepingTarvik(dir, c.cubing),
                                     path};
    if (!c.sig) args.insert(args.begin(), "--time=3");
    Runner r = startRunner(args, dir);
    std::vector<pid_t> recorded = recordedPids(dir + "/pids", c.count, 60);
    if (c.sig) kill(r.pid, c.sig);
    int status = waitForExit(r.pid, 60);
    std::vector<pid_t> left = sessionMembers(r.pid);
    for (pid_t p : left) kill(p, SIGKILL); // what a failed run left behind
    ASSERT_GE(recorded.size(), c.count) << readFile(r.outPath);
    EXPECT_EQ(status, 0) << readFile(r.outPath);
    std::vector<std::string> out = splitLines(readFile(r.outPath));
    ASSERT_FALSE(out.empty());
    EXPECT_NE(readFile(r.outPath).find(
                  c.sig ? std::string("c tarvik-cnc: stopped by ") + c.name
                        : "c tarvik-cnc: the time limit of 3 s is reached"),
              std::string::npos)
        << readFile(r.outPath);
    EXPECT_EQ(out.back(), "s UNKNOWN");
    EXPECT_TRUE(left.empty()) << left.size() << " processes outlived it";
    for (pid_t p : recorded) EXPECT_FALSE(alive(p)) << p;
    struct stat st;
    EXPECT_NE(stat((dir + "/work").c_str(), &st), 0) << "work folder left";
  }
}

// ------------------------------------------------------------ Slurm

// Stand-ins for sbatch, squeue and scancel in dir/bin, keeping their state
// in dir: sbatch starts every task of the array at once, each in a session
// of its own as slurmd would (dir/tasks lists them); squeue lists the tasks
// still running; scancel ends their process groups. The first
// squeueFailures calls of squeue and scancelFailures of scancel fail as
// they do while the controller does not answer. Every call is logged in
// dir/NAME.calls.
std::string slurmStandIns(const std::string &dir, int squeueFailures,
                          int scancelFailures) {
  std::string bin = dir + "/bin";
  mkdir(bin.c_str(), 0755);
  std::ofstream(dir + "/squeue.fail") << squeueFailures;
  std::ofstream(dir + "/scancel.fail") << scancelFailures;
  auto failing = [&](const std::string &name) {
    return "echo \"$*\" >>" + dir + "/" + name + ".calls\nn=$(cat " + dir +
           "/" + name + ".fail)\nif [ \"$n\" -gt 0 ]; then echo $((n - 1)) >" +
           dir + "/" + name + ".fail\n  echo \"" + name +
           ": error: Socket timed out on send/recv operation\" >&2\n  exit "
           "1\nfi\n";
  };
  standIn(
      bin, "sbatch",
      "echo \"$*\" >>" + dir +
          "/sbatch.calls\n"
          "for a in \"$@\"; do case $a in --array=1-*) n=${a#--array=1-}; "
          "n=${n%%%*} ;; esac; script=$a; done\n"
          "for ((i = 1; i <= n; i++)); do\n"
          "  SLURM_ARRAY_TASK_ID=$i setsid \"$script\" </dev/null >/dev/null "
          "2>&1 &\n  echo $! >>" +
          dir + "/tasks\ndone\necho 4242\n");
  standIn(bin, "squeue",
          failing("squeue") +
              "while read -r p; do\n"
              "  s=$(sed 's/.*) //' /proc/$p/stat 2>/dev/null "
              "| cut -d' ' -f1)\n"
              "  [ -n \"$s\" ] && [ \"$s\" != Z ] && echo "
              "\"4242_$p R\"\ndone <" +
              dir + "/tasks\nexit 0\n");
  standIn(bin, "scancel",
          failing("scancel") +
              "while read -r p; do kill -TERM -- -$p "
              "2>/dev/null; done <" +
              dir + "/tasks\nexit 0\n");
  return bin;
}

// Stand-ins for the cluster's size in dir/bin: sinfo reports `cpus` CPUs
// in its default partition, scontrol a MaxArraySize of maxArray (none when
// 0, as an older scontrol).
void clusterStandIns(const std::string &dir, int cpus, int maxArray) {
  std::string c = std::to_string(cpus);
  standIn(dir + "/bin", "sinfo",
          "echo 'other 0/64/0/64'; echo 'debug* 0/" + c + "/0/" + c + "'\n");
  standIn(dir + "/bin", "scontrol",
          maxArray ? "echo 'MaxArraySize            = " +
                         std::to_string(maxArray) + "'\n"
                   : std::string("exit 0\n"));
}

// PATH with the stand-ins first, for this test's runs; restored after.
struct PathFirst {
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  explicit PathFirst(const std::string &bin) {
    setenv("PATH", (bin + ":" + saved).c_str(), 1);
  }
  ~PathFirst() { setenv("PATH", saved.c_str(), 1); }
};

std::vector<pid_t> slurmTasks(const std::string &dir) {
  std::vector<pid_t> tasks;
  for (const auto &l : splitLines(readFile(dir + "/tasks")))
    tasks.push_back(atoi(l.c_str()));
  return tasks;
}

// A failed squeue call is asked again: the run goes on until every cube
// came back, and answers as the plain solver does.
TEST(CubeAndConquer, SlurmQueueErrorIsRetried) {
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  PathFirst path_first(slurmStandIns(dir, 2, 0));
  RunResult r =
      cnc({"--slurm", "--jobs=4", "--cube-depth=2", "--conqueror=tarvik",
           "--tarvik=" + slowTarvik(dir, "1.5"), path},
          dir);
  EXPECT_EQ(r.status, 20) << r.out << r.err;
  EXPECT_NE(r.out.find("c tarvik-cnc: squeue failed, asking again: squeue: "
                       "error: Socket timed out"),
            std::string::npos)
      << r.out;
  EXPECT_GE(splitLines(readFile(dir + "/squeue.calls")).size(), 2u);
  for (pid_t t : slurmTasks(dir)) EXPECT_FALSE(alive(t)) << t;
}

// A stop signal cancels the array (a failed scancel is tried again), and
// the runner exits only once its tasks have ended.
TEST(CubeAndConquer, SlurmStopCancelsTheArray) {
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  PathFirst path_first(slurmStandIns(dir, 0, 1));
  Runner r = startRunner({"--slurm", "--jobs=4", "--cube-depth=2",
                          "--conqueror=tarvik", "--workdir=" + dir + "/work",
                          "--tarvik=" + sleepingTarvik(dir, false), path},
                         dir);
  std::vector<pid_t> conquerors = recordedPids(dir + "/pids", 2, 60);
  kill(r.pid, SIGTERM);
  int status = waitForExit(r.pid, 120);
  std::vector<pid_t> tasks = slurmTasks(dir);
  std::vector<bool> ran;
  for (pid_t t : tasks) ran.push_back(alive(t));
  for (pid_t t : tasks) kill(-t, SIGKILL); // what a failed run left behind
  ASSERT_GE(conquerors.size(), 2u) << readFile(r.outPath);
  EXPECT_EQ(status, 0) << readFile(r.outPath);
  EXPECT_NE(readFile(r.outPath).find("c tarvik-cnc: stopped by SIGTERM"),
            std::string::npos)
      << readFile(r.outPath);
  std::vector<std::string> cancels =
      splitLines(readFile(dir + "/scancel.calls"));
  EXPECT_GE(cancels.size(), 2u);
  for (const auto &call : cancels) EXPECT_EQ(call, "4242");
  ASSERT_FALSE(tasks.empty());
  for (size_t i = 0; i < tasks.size(); i++)
    EXPECT_FALSE(ran[i]) << "task " << tasks[i] << " outlived the runner";
  for (pid_t p : conquerors) EXPECT_FALSE(alive(p)) << p;
}

// Many cubes go to a few array tasks, each taking cube after cube: the
// task count is --jobs, else the cluster's CPUs, and stays below
// MaxArraySize; every cube is answered once, by the lookahead conquerors
// (one per task, from the queue) and by a run per cube.
TEST(CubeAndConquer, SlurmTasksComeFromTheClusterNotTheCubes) {
  struct Case {
    const char *name, *jobs;
    int cpus, maxArray, tasks;
  };
  const Case cases[] = {{"the cluster's CPUs", nullptr, 3, 0, 3},
                        {"MaxArraySize", nullptr, 8, 3, 2},
                        {"--jobs", "--jobs=5", 3, 0, 5}};
  for (const Case &c : cases)
    for (const char *engine : {"--engine=lookahead", "--engine=closure"}) {
      SCOPED_TRACE(std::string(c.name) + " " + engine);
      std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
      std::string dir = path.substr(0, path.rfind('/'));
      PathFirst path_first(slurmStandIns(dir, 0, 0));
      clusterStandIns(dir, c.cpus, c.maxArray);
      std::vector<std::string> args = {
          "--slurm", "--cube-depth=4", "--conqueror=tarvik",
          engine,    "--keep",         "--workdir=" + dir + "/w",
          path};
      if (c.jobs) args.insert(args.begin(), c.jobs);
      RunResult r = cnc(args, dir);
      ASSERT_EQ(r.status, 20) << r.out << r.err;
      EXPECT_NE(readFile(dir + "/sbatch.calls")
                    .find("--array=1-" + std::to_string(c.tasks) + " "),
                std::string::npos)
          << readFile(dir + "/sbatch.calls");
      EXPECT_EQ(slurmTasks(dir).size(), (size_t)c.tasks);
      int total = countOf(readFile(dir + "/w/cubes.icnf"), "\na ");
      ASSERT_GT(total, c.tasks);
      if (std::string(engine) == "--engine=lookahead") {
        expectEachCubeRefutedOnce(dir + "/w/queue", total);
      } else {
        std::string results =
            runProgram({"/bin/sh", "-c", "cat w/results.*"}, dir).out;
        for (int i = 1; i <= total; i++)
          EXPECT_EQ(countOf(results, "RESULT " + std::to_string(i) + " "), 1)
              << i << "\n"
              << results;
      }
      for (pid_t t : slurmTasks(dir)) EXPECT_FALSE(alive(t)) << t;
    }
}

// --time ends a Slurm run too: the array is cancelled and its tasks have
// ended when the runner exits; sbatch was given a limit of its own (the
// minutes left, rounded up, and one more) for a runner that cannot cancel
// it.
TEST(CubeAndConquer, SlurmTimeLimitCancelsTheArray) {
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  PathFirst path_first(slurmStandIns(dir, 0, 0));
  RunResult r = cnc({"--slurm", "--jobs=2", "--cube-depth=2", "--time=3",
                     "--conqueror=tarvik",
                     "--tarvik=" + sleepingTarvik(dir, false), path},
                    dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("c tarvik-cnc: the time limit of 3 s is reached"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\ns UNKNOWN\n"), std::string::npos) << r.out;
  EXPECT_NE(readFile(dir + "/sbatch.calls").find(" --time=2 "),
            std::string::npos)
      << readFile(dir + "/sbatch.calls");
  EXPECT_GE(splitLines(readFile(dir + "/scancel.calls")).size(), 1u);
  std::vector<pid_t> conquerors = recordedPids(dir + "/pids", 2, 0);
  EXPECT_EQ(conquerors.size(), 2u);
  for (pid_t p : conquerors) EXPECT_FALSE(alive(p)) << p;
  for (pid_t t : slurmTasks(dir)) EXPECT_FALSE(alive(t)) << t;
}

} // namespace
