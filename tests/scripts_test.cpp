// Benchmark scripts: scripts/heuristics.sh, run from a copy of the scripts
// with no ../shared/bench beside it, measures only generated problems, tables
// every configuration with the reference solvers, and reports a wrong answer
// and a crashed run loudly (a wrong answer also in its exit status). The
// solver it runs is a wrapper that answers wrongly under one option and
// crashes under another, so that both paths are seen.
#include <gtest/gtest.h>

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
