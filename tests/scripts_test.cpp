// Benchmark scripts: scripts/heuristics.sh, run from a copy of the scripts
// with no ../shared/bench beside it, measures only generated problems, tables
// every configuration with the reference solvers, and reports a wrong answer
// and a crashed run loudly (a wrong answer also in its exit status). The
// solver it runs is a wrapper that answers wrongly under one option and
// crashes under another, so that both paths are seen.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/child_run.h"
#include "support/compressors.h"
#include "support/support.h"

static void writeExecutable(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fputs(text.c_str(), f);
  fclose(f);
  chmod(path.c_str(), 0755);
}

// One row of table.txt: family, config, inst, solved, wrong, err, median,
// branches, PAR-2.
struct TableRow {
  std::string family, config, median, branches;
  int inst = -1, solved = -1, wrong = -1, err = -1;
  double par2 = -1;
};

static std::vector<TableRow> tableRows(const std::string &text) {
  std::vector<TableRow> rows;
  for (const std::string &line : splitLines(text)) {
    std::istringstream in(line);
    TableRow r;
    if (!(in >> r.family >> r.config >> r.inst >> r.solved >> r.wrong >>
          r.err >> r.median >> r.branches >> r.par2))
      continue; // headings, the best-heuristic block and the notes
    rows.push_back(r);
  }
  return rows;
}

static const TableRow *findRow(const std::vector<TableRow> &rows,
                               const std::string &family,
                               const std::string &config) {
  for (const TableRow &r : rows)
    if (r.family == family && r.config == config) return &r;
  return nullptr;
}

TEST(HeuristicsScript, TablesEveryConfigurationAndReportsWrongAnswers) {
  if (findOnPath("minisat").empty() || findOnPath("cadical").empty())
    GTEST_SKIP() << "minisat and cadical are needed";
  std::string dir = makeTempDir();
  std::string repo = dir + "/repo", bin = dir + "/bin";
  ASSERT_EQ(mkdir(repo.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((repo + "/scripts").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  for (const char *name : {"heuristics.sh", "bench-one.sh", "bench-common.awk",
                           "heuristics-table.awk"})
    writeExecutable(
        repo + "/scripts/" + name,
        readFile(std::string(TARVIK_SOURCE_DIR) + "/scripts/" + name));
  const std::string tools = TARVIK_TOOLS_DIR;
  ASSERT_EQ(symlink((tools + "/gencnf").c_str(), (bin + "/gencnf").c_str()), 0);
  ASSERT_EQ(
      symlink((tools + "/checkmodel").c_str(), (bin + "/checkmodel").c_str()),
      0);
  // -h 1: "unsatisfiable" whatever the problem; -e: dies without an answer.
  // The script runs tarvik under stdbuf, whose preloaded library the address
  // sanitizer's runtime would refuse to follow.
  writeExecutable(bin + "/tarvik",
                  "#!/bin/sh\n"
                  "case \" $* \" in\n"
                  "  *' -h 1 '*) echo 's UNSATISFIABLE'; exit 20 ;;\n"
                  "  *' -e '*) exit 3 ;;\n"
                  "esac\n"
                  "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                  "verify_asan_link_order=0 exec " +
                      std::string(TARVIK_BIN) + " \"$@\"\n");

  RunResult r =
      runProgram({repo + "/scripts/heuristics.sh", "-B", bin, "-o",
                  dir + "/out", "-s", "20", "-n", "2", "-t", "5", "-j", "2"},
                 dir, 300);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("generated problems only"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("heuristics: WRONG ANSWERS (2):"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  WRONG -h1 gen/20/"), std::string::npos) << r.out;

  std::vector<TableRow> rows = tableRows(readFile(dir + "/out/table.txt"));
  const char *configs[] = {"-h0",  "-h1",     "-h2",    "-h3",  "-h4",
                           "-h5",  "-e",      "-hyp",   "-ppb", "-lpb",
                           "-cpb", "minisat", "cadical"};
  for (const char *family : {"gen-uf20", "gen-uuf20", "total"}) {
    for (const char *config : configs) {
      SCOPED_TRACE(std::string(family) + " " + config);
      const TableRow *row = findRow(rows, family, config);
      ASSERT_NE(row, nullptr);
      int inst = std::string(family) == "total" ? 4 : 2;
      EXPECT_EQ(row->inst, inst);
      std::string c = config;
      int wrong = c == "-h1" && std::string(family) != "gen-uuf20" ? 2 : 0;
      EXPECT_EQ(row->wrong, wrong);
      EXPECT_EQ(row->err, c == "-e" ? inst : 0);
      int solved = c == "-e" ? 0 : inst - wrong;
      EXPECT_EQ(row->solved, solved);
      if (solved == 0) {
        EXPECT_EQ(row->median, ">5");
        EXPECT_DOUBLE_EQ(row->par2, 10.0); // twice the limit, every run
      }
      // Branch counts come from tarvik's report; the wrapper prints none.
      bool counted = c != "minisat" && c != "cadical" && c != "-h1";
      EXPECT_EQ(row->branches != "-", counted && solved > 0);
    }
  }
  // 4 instances x 13 configurations, one row each, under the heading.
  EXPECT_EQ(splitLines(readFile(dir + "/out/results.tsv")).size(), 53u);
}

// scripts/cnc-bench.sh, run from a copy of the scripts on small random
// problems (cubed into a few cubes): each problem's answer comes from the
// runs that answered, a run at the limit stays in the results as unsolved,
// --append adds only the runs not yet recorded, and runs that disagree stop
// the benchmark with WRONG. The tarvik it runs is a wrapper whose plain runs
// of the default engine (--no-timetable first) hang on the problem of seed
// 1, or lie when a file tells them to.
struct CncRow {
  std::string n, answer, seed, solver, cores, wall, cubes, status;
  double load = -1; // the 1-minute load average at the run's end
};

static std::vector<CncRow> cncRows(const std::string &text) {
  std::vector<CncRow> rows;
  for (const std::string &line : splitLines(text)) {
    std::istringstream in(line);
    CncRow r;
    std::string cpu, limit;
    if (in >> r.n >> r.answer >> r.seed >> r.solver >> r.cores >> r.wall >>
        r.cubes >> r.status >> cpu >> limit) {
      in >> r.load;
      rows.push_back(r);
    }
  }
  return rows;
}

TEST(CncBenchScript, ClassifiesFromRunsAppendsAndStopsOnWrongAnswers) {
  for (const char *tool : {"minisat", "cadical", "parallel"})
    if (findOnPath(tool).empty()) GTEST_SKIP() << tool << " is needed";
  std::string dir = makeTempDir();
  std::string repo = dir + "/repo", bin = dir + "/bin";
  ASSERT_EQ(mkdir(repo.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((repo + "/scripts").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  for (const char *name : {"cnc-bench.sh", "bench-common.awk"})
    writeExecutable(
        repo + "/scripts/" + name,
        readFile(std::string(TARVIK_SOURCE_DIR) + "/scripts/" + name));
  const std::string tools = TARVIK_TOOLS_DIR;
  for (const char *name : {"gencnf", "tarvik-cnc"})
    ASSERT_EQ(symlink((tools + "/" + name).c_str(), (bin + "/" + name).c_str()),
              0);
  const std::string lie = dir + "/lie", real = TARVIK_BIN;
  writeExecutable(
      bin + "/tarvik",
      "#!/bin/sh\n"
      "case \"$1\" in\n"
      "  --no-timetable)\n"
      "    [ -f " +
          lie +
          " ] && { echo 's UNSATISFIABLE'; exit 20; }\n"
          "    case \"$*\" in *-120-1.cnf) exec sleep 100 ;; esac ;;\n"
          "esac\n"
          "exec " +
          real + " \"$@\"\n");
  const std::string script = repo + "/scripts/cnc-bench.sh";
  const std::string results = dir + "/results.tsv";
  std::vector<std::string> common{script,
                                  bin,
                                  "--sizes=120",
                                  "--count=1",
                                  "--limit=30",
                                  "--cube-count=8",
                                  "--out=" + results};

  // Plain tarvik hangs on seed 1: unsolved at the limit, and the other runs
  // classify the problem.
  std::vector<std::string> first = common;
  first.insert(first.end(), {"--cores=1 2", "--plain-jobs=3"});
  RunResult r = runProgram(first, dir, 600);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<CncRow> rows = cncRows(readFile(results));
  std::map<std::string, std::string> answerOf; // seed -> answer of its runs
  std::map<std::string, int> cncRuns;          // seed -> cnc rows
  for (const CncRow &row : rows) {
    SCOPED_TRACE(row.seed + " " + row.solver + " " + row.cores);
    EXPECT_GE(row.load, 0);
    if (row.solver == "plain-tarvik" && row.seed == "1") {
      EXPECT_EQ(row.status, "TIMEOUT");
      EXPECT_EQ(row.wall, "-");
      continue;
    }
    ASSERT_TRUE(row.status == "SAT" || row.status == "UNSAT");
    if (answerOf.count(row.seed)) {
      EXPECT_EQ(answerOf[row.seed], row.status);
    }
    answerOf[row.seed] = row.status;
    bool cnc = row.solver.rfind("cnc-", 0) == 0;
    EXPECT_EQ(row.cubes != "-", cnc); // 8 cubes or so, never solved uncut
    if (cnc) cncRuns[row.seed]++;
  }
  int sat = 0, unsat = 0;
  for (const auto &[seed, answer] : answerOf) {
    std::string p = dir + "/p" + seed + ".cnf";
    RunResult g =
        runProgram({tools + "/gencnf", "--shape", "3sat", "--vars", "120",
                    "--clauses", "510", "--seed", seed, "--out", p},
                   dir);
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(referenceAnswer(p), answer == "SAT" ? 10 : 20) << seed;
    (answer == "SAT" ? sat : unsat)++;
  }
  EXPECT_GE(sat, 1);
  EXPECT_GE(unsat, 1);
  // Three conquerors on 1 and 2 cores, on the first problem of each answer
  // only; later problems of an answer already seen get their plain runs.
  ASSERT_EQ(cncRuns.size(), 2u);
  for (const auto &[seed, n] : cncRuns) EXPECT_EQ(n, 6) << seed;
  for (const std::string answer : {"SAT", "UNSAT"}) {
    std::string tarvik = answer == answerOf["1"] ? "0/1\t>30\t>30\t-" : "1/1";
    for (const std::string &config : std::vector<std::string>{
             "plain-cadical\t1\t1/1", "plain-minisat\t1\t1/1",
             "plain-tarvik\t1\t" + tarvik, "cnc-cadical\t2\t1/1",
             "cnc-minisat\t1\t1/1", "cnc-tarvik\t2\t1/1"})
      EXPECT_NE(r.out.find("120\t" + answer + "\t" + config), std::string::npos)
          << answer << " " << config << "\n"
          << r.out;
  }

  // Appending 3 cores adds the three conquerors on the two problems, nothing
  // else: every run is recorded once.
  std::vector<CncRow> before = rows;
  std::vector<std::string> second = common;
  second.insert(second.end(), {"--cores=1 2 3", "--append"});
  r = runProgram(second, dir, 600);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  rows = cncRows(readFile(results));
  ASSERT_EQ(rows.size(), before.size() + 6) << readFile(results);
  std::set<std::string> runs;
  for (size_t i = 0; i < rows.size(); i++) {
    const CncRow &row = rows[i];
    if (i < before.size())
      EXPECT_EQ(row.status, before[i].status);
    else
      EXPECT_EQ(row.cores, "3");
    EXPECT_TRUE(
        runs.insert(row.seed + " " + row.solver + " " + row.cores).second)
        << "twice: " << row.seed << " " << row.solver << " " << row.cores;
  }

  // Plain tarvik calls everything unsatisfiable: the first satisfiable
  // problem is WRONG and ends the benchmark.
  writeExecutable(lie, "");
  std::vector<std::string> third = common;
  third.back() = "--out=" + dir + "/wrong.tsv";
  third.insert(third.end(),
               {"--cores=1", "--conquerors=minisat", "--plain=tarvik cadical"});
  r = runProgram(third, dir, 600);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("WRONG: runs on n=120 seed "), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("120\tWRONG\tplain-tarvik\t1\t1/1"), std::string::npos)
      << r.out;
  int wrongSeeds = 0;
  std::string last;
  for (const CncRow &row : cncRows(readFile(dir + "/wrong.tsv")))
    if (row.seed != last) wrongSeeds += answerOf[last = row.seed] == "SAT";
  EXPECT_EQ(wrongSeeds, 1); // nothing run after the first wrong problem

  // Plain tarvik's models break a clause: each SAT answer of it is an
  // ERROR, and the benchmark's exit status says so.
  writeExecutable(
      bin + "/tarvik",
      "#!/bin/sh\n"
      "case \"$1\" in --no-timetable) echo 's SATISFIABLE'; echo 'v 0'; "
      "exit 10 ;; esac\n"
      "exec " +
          real + " \"$@\"\n");
  std::vector<std::string> fourth = common;
  fourth.back() = "--out=" + dir + "/models.tsv";
  fourth.insert(fourth.end(),
                {"--cores=1", "--conquerors=", "--plain=tarvik cadical"});
  r = runProgram(fourth, dir, 600);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("WRONG MODEL: n=120 seed "), std::string::npos) << r.err;
  rows = cncRows(readFile(dir + "/models.tsv"));
  ASSERT_FALSE(rows.empty());
  for (const CncRow &row : rows) {
    if (row.solver == "plain-tarvik") {
      EXPECT_EQ(row.status, "ERROR") << row.seed;
    }
  }
}
