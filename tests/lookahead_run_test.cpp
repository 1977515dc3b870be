// The lookahead engine from the command line: answers under each of its
// switches on the fixtures and on uniform random 3-, 5- and 7-SAT, every
// model checked, every answer compared with the reference solver, every
// unsatisfiable answer's proof (text and binary) passed by both checkers;
// the report and timetable.dat lines it shares with the default engine; the
// option's refusals; the time limit; cubes for the iCNF path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <dirent.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/proof_check.h"
#include "support/support.h"

namespace {

const std::vector<std::vector<std::string>> kSwitches = {
    {},
    {"--no-double-lookahead"},
    {"--no-local-learning"},
    {"--no-necessary"},
    {"--jump-depth=3"},
    {"--jump-depth=0"},
    {"--no-double-lookahead", "--no-local-learning", "--no-necessary",
     "--jump-depth=2"}};

std::string tool(const std::string &name) {
  return std::string(TARVIK_TOOLS_DIR) + "/" + name;
}

// The fixtures that say their answer ("c expect N" on their first line).
std::vector<std::pair<std::string, int>> fixtures() {
  std::vector<std::pair<std::string, int>> out;
  std::string dir = std::string(TARVIK_SOURCE_DIR) + "/tests/fixtures";
  for (const std::string &sub : {dir, dir + "/proof"}) {
    DIR *d = opendir(sub.c_str());
    if (!d) continue;
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() < 4 || name.substr(name.size() - 4) != ".cnf") continue;
      std::string path = sub + "/" + name;
      std::string first = splitLines(readFile(path))[0];
      if (first.rfind("c expect ", 0) == 0)
        out.push_back({path, atoi(first.c_str() + 9)});
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One run of the engine on cnf; checks the answer against want (10/20),
// the model against the clauses (checkmodel) and an UNSAT proof with both
// checkers. Returns the run's output.
std::string checkedRun(const std::string &cnf, int want,
                       std::vector<std::string> options, const std::string &dir,
                       bool binaryProof = false) {
  std::string proof = dir + "/run.drat";
  std::vector<std::string> args{"--engine=lookahead", "--proof=" + proof};
  if (binaryProof) args.push_back("--proof-format=binary");
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(cnf);
  RunResult r = runTarvik(args, dir);
  std::string what = cnf;
  for (const std::string &o : options) what += " " + o;
  EXPECT_EQ(r.status, want) << what << "\n" << r.out << r.err;
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << what;
  if (r.status == 10) {
    std::string out = dir + "/run.out";
    FILE *f = fopen(out.c_str(), "w");
    fputs(r.out.c_str(), f);
    fclose(f);
    RunResult m = runProgram({tool("checkmodel"), cnf, out}, dir);
    EXPECT_EQ(m.status, 0) << what << ": " << m.out << m.err;
  }
  if (r.status == 20) {
    EXPECT_EQ(proofRejection(cnf, proof, args), "") << what;
  }
  return r.out;
}

std::string generate(const std::string &dir, const std::string &name,
                     std::vector<std::string> args) {
  std::string path = dir + "/" + name;
  args.insert(args.begin(), tool("gencnf"));
  args.push_back("--out");
  args.push_back(path);
  EXPECT_EQ(runProgram(args, dir).status, 0);
  return path;
}

} // namespace

TEST(LookaheadRun, FixturesUnderEachSwitch) {
  std::string dir = makeTempDir();
  int runs = 0;
  for (const auto &[path, want] : fixtures())
    for (const auto &sw : kSwitches) {
      checkedRun(path, want, sw, dir);
      runs++;
    }
  EXPECT_GT(runs, 40);
}

// Uniform random k-SAT near the threshold: both answers occur for each k.
TEST(LookaheadRun, RandomKSatUnderEachSwitch) {
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  std::string dir = makeTempDir();
  struct Size {
    int k, vars, count;
  };
  const Size sizes[] = {{3, 120, 8}, {5, 36, 6}, {7, 22, 4}};
  for (const Size &z : sizes) {
    std::set<int> answers;
    for (int seed = 1; seed <= z.count; seed++) {
      std::string cnf = generate(
          dir, "k" + std::to_string(z.k) + "-" + std::to_string(seed) + ".cnf",
          {"--uniform", "--k", std::to_string(z.k), "--vars",
           std::to_string(z.vars), "--seed", std::to_string(seed)});
      int want = referenceAnswer(cnf);
      ASSERT_TRUE(want == 10 || want == 20) << cnf;
      answers.insert(want);
      for (size_t i = 0; i < kSwitches.size(); i++)
        checkedRun(cnf, want, kSwitches[i], dir, (seed + i) % 2);
    }
    EXPECT_EQ(answers.size(), 2u) << "k = " << z.k;
  }
}

// The report keeps the lines scripts read, names the engine, and its
// counters are those of the engine's line; the timetable.dat line has its
// 12 fields; -p drops the model.
TEST(LookaheadRun, ReportAndTimetable) {
  std::string dir = makeTempDir();
  std::string cnf =
      generate(dir, "u.cnf", {"--3sat", "--vars", "90", "--seed", "4"});
  int want = referenceAnswer(cnf);
  for (bool quiet : {false, true}) {
    std::vector<std::string> args{"--engine=lookahead"};
    if (quiet) args.push_back("-p");
    args.push_back(cnf);
    unlink((dir + "/timetable.dat").c_str());
    RunResult r = runTarvik(args, dir);
    if (want > 0) {
      EXPECT_EQ(r.status, want);
    }
    std::vector<std::string> lines = splitLines(r.out);
    auto has = [&](const std::string &prefix) {
      for (const std::string &l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    };
    EXPECT_TRUE(has("c Settings: FINDNEXTFN=4"));
    EXPECT_TRUE(has("c Engine: lookahead (double lookahead on, local "
                    "learning on, necessary assignments on, jump depth by "
                    "size)"));
    EXPECT_TRUE(has("c Lookahead: "));
    EXPECT_TRUE(has("c Init time: "));
    EXPECT_TRUE(has(r.status == 10 ? "c u.cnf:c SATISFIABLE: 1 solution(s)"
                                   : "c u.cnf:c NOT SATISFIABLE"));
    EXPECT_TRUE(has(r.status == 10 ? "s SATISFIABLE" : "s UNSATISFIABLE"));
    EXPECT_EQ(has("v "), r.status == 10 && !quiet);
    std::smatch m;
    std::regex called("DPL called ([0-9]+) times, leaves ([0-9]+)");
    ASSERT_TRUE(std::regex_search(r.out, m, called)) << r.out;
    long nodes = std::stol(m[1]);
    EXPECT_GT(nodes, 0);
    std::vector<std::string> rec =
        splitCommas(splitLines(readFile(dir + "/timetable.dat"))[0]);
    ASSERT_EQ(rec.size(), 12u);
    EXPECT_EQ(rec[0], "u.cnf");
    EXPECT_EQ(rec[1], r.status == 10 ? "1" : "0");
    EXPECT_EQ(std::stol(rec[4]), nodes);
    EXPECT_EQ(rec[5], std::string(m[2]));
  }
}

TEST(LookaheadRun, EngineOptionAndRefusals) {
  std::string dir = makeTempDir();
  std::string sat = std::string(TARVIK_SOURCE_DIR) + "/examples/queens8.cnf";
  RunResult bad = runTarvik({"--engine=fast", sat}, dir);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--engine is closure or lookahead, not 'fast'"),
            std::string::npos);
  EXPECT_EQ(runTarvik({"--engine", sat}, dir).status, 1); // needs a value
  EXPECT_EQ(runTarvik({"--no-necessary=1", sat}, dir).status, 1);
  for (const char *bad : {"--jump-depth=17", "--jump-depth=-1",
                          "--jump-depth=x", "--jump-depth="})
    EXPECT_EQ(runTarvik({bad, sat}, dir).status, 1) << bad;
  // closure names the default engine: the same output as without it
  auto masked = [](const std::string &out) {
    return std::regex_replace(out, std::regex("[0-9]+\\.[0-9]+"), "T");
  };
  RunResult plain = runTarvik({"--no-timetable", sat}, dir);
  RunResult closure = runTarvik(
      {"--engine=lookahead", "--engine=closure", "--no-timetable", sat}, dir);
  EXPECT_EQ(masked(closure.out), masked(plain.out));
  EXPECT_EQ(closure.status, plain.status);
  // a proof file that cannot be opened: status 1 before the problem is read
  RunResult noProof = runTarvik(
      {"--engine=lookahead", "--proof=" + dir + "/no/such/dir/p", sat}, dir);
  EXPECT_EQ(noProof.status, 1);
  EXPECT_NE(noProof.err.find("cannot open the proof file"), std::string::npos);
  EXPECT_EQ(noProof.out.find("Inital problem"), std::string::npos);
  // the empty clause and a proof of it
  std::string empty =
      std::string(TARVIK_SOURCE_DIR) + "/tests/fixtures/empty_clause.cnf";
  checkedRun(empty, 20, {}, dir);
}

// A stop by the time limit: UNKNOWN with status 0, the time-out's report,
// shortly after the limit.
TEST(LookaheadRun, TimeLimit) {
  std::string dir = makeTempDir();
  std::string cnf =
      generate(dir, "hard.cnf", {"--3sat", "--vars", "600", "--seed", "1"});
  RunResult r = runTarvik({"--engine=lookahead", "--time=0.3", cnf}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("c Timed Out. Fraction of Space explored: "),
            std::string::npos);
  EXPECT_NE(r.out.find("s UNKNOWN"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(r.out, m, std::regex("Timed out after +([0-9.]+)s")));
  EXPECT_LT(std::stod(m[1]), 1.0);
}

// --cubes: an iCNF file whose cubes together decide the problem; tarvik
// reads it back with either engine.
TEST(LookaheadRun, CubesDecideTheProblemTogether) {
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  std::string dir = makeTempDir();
  for (int seed : {2, 3, 5}) {
    std::string cnf =
        generate(dir, "c" + std::to_string(seed) + ".cnf",
                 {"--3sat", "--vars", "150", "--seed", std::to_string(seed)});
    int want = referenceAnswer(cnf);
    std::string icnf = dir + "/cubes.icnf";
    RunResult r = runTarvik(
        {"--engine=lookahead", "--cube-count=12", "--cubes=" + icnf, cnf}, dir);
    if (r.status != 0) {
      EXPECT_EQ(r.status, want) << r.out;
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m,
        std::regex("c Cubes: ([0-9]+) written to .*, ([0-9]+) "
                   "refuted leaves")))
        << r.out;
    EXPECT_LE(std::stoi(m[1]), 12);
    EXPECT_NE(readFile(icnf).find("p inccnf\n"), std::string::npos);
    for (const char *engine : {"--engine=closure", "--engine=lookahead"}) {
      RunResult back = runTarvik({engine, icnf}, dir);
      EXPECT_EQ(back.status, want) << engine << "\n" << back.out;
    }
  }
}
