// Every fixture in tests/fixtures (line 1: "c expect 10" or "c expect 20") is
// solved by the built binary under every heuristic and switch set: exit status
// and "s" line as expected, the model accepted by the independent checkmodel
// tool, the proof of an unsatisfiable one accepted by checkproof and drat-trim,
// and one new 12-field line in timetable.dat per run.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/proof_check.h"
#include "support/support.h"

static std::vector<std::string> fixtureFiles() {
  std::vector<std::string> files;
  std::string dir = std::string(TARVIK_SOURCE_DIR) + "/tests/fixtures";
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".cnf")
        files.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every fixture under every heuristic with the switches sw (one test per
// switch set, so that they run in parallel).
static void everyFixtureWith(const std::vector<std::string> &sw) {
  std::vector<std::string> files = fixtureFiles();
  ASSERT_FALSE(files.empty());
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    std::string first = splitLines(readFile(path)).at(0);
    ASSERT_EQ(first.rfind("c expect ", 0), 0u)
        << "fixture without its status line";
    int want = std::stoi(first.substr(9));
    ASSERT_TRUE(want == 10 || want == 20);
    for (int h = 0; h <= 5; h++) {
      std::string label = "-h " + std::to_string(h);
      for (const std::string &a : sw) label += " " + a;
      SCOPED_TRACE(label);
      std::string dir = makeTempDir();
      std::string proof = dir + "/proof.drat";
      std::vector<std::string> args{"-h", std::to_string(h),
                                    "--proof=" + proof};
      args.insert(args.end(), sw.begin(), sw.end());
      args.push_back(path);
      RunResult r = runTarvik(args, dir);
      ASSERT_EQ(r.status, want) << r.out;
      if (want == 20) {
        EXPECT_EQ(proofRejection(path, proof, args), "");
      }
      std::vector<std::string> lines = splitLines(r.out);
      int sLines = 0;
      for (const auto &l : lines)
        if (l.rfind("s ", 0) == 0) {
          sLines++;
          EXPECT_EQ(l, want == 10 ? "s SATISFIABLE" : "s UNSATISFIABLE");
        }
      EXPECT_EQ(sLines, 1);
      if (want == 10) {
        std::string outPath = dir + "/out.txt";
        FILE *f = fopen(outPath.c_str(), "w");
        fputs(r.out.c_str(), f);
        fclose(f);
        RunResult c = runProgram(
            {std::string(TARVIK_TOOLS_DIR) + "/checkmodel", path, outPath},
            dir);
        EXPECT_EQ(c.status, 0) << c.out << c.err;
      }
      std::vector<std::string> tt =
          splitLines(readFile(dir + "/timetable.dat"));
      ASSERT_EQ(tt.size(), 1u);
      EXPECT_EQ(std::count(tt[0].begin(), tt[0].end(), ','), 11);
    }
  }
}

TEST(Fixtures, EveryFixtureUnderEveryHeuristic) { everyFixtureWith({}); }
TEST(Fixtures, EveryFixtureWithoutSearchEquivalences) {
  everyFixtureWith({"-e"});
}
TEST(Fixtures, EveryFixtureWithoutSearchHits) { everyFixtureWith({"-hyp"}); }
TEST(Fixtures, EveryFixtureWithoutPruneBacks) {
  everyFixtureWith({"-ppb", "-lpb", "-cpb"});
}
TEST(Fixtures, EveryFixtureWithAnotherSeed) { everyFixtureWith({"-r", "7"}); }
