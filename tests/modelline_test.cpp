// The model is printed as "v " lines of at most 78 characters, each literal
// whole and the last line ending in 0; a model that fits prints as one line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/child_run.h"
#include "support/support.h"

TEST(ModelLine, LongModelIsWrappedAtSeventyEightColumns) {
  // 1,000 unit clauses with alternating signs: the model is fixed.
  Cnf cnf;
  for (int v = 1; v <= 1000; v++) cnf.push_back({v % 3 ? v : -v});
  std::string dir = makeTempDir();
  std::string path = writeTempFile(cnfToText(cnf, 1000));
  RunResult r = runTarvik({path}, dir);
  ASSERT_EQ(r.status, 10);
  std::vector<std::string> vlines;
  for (const auto &l : splitLines(r.out))
    if (l.rfind("v", 0) == 0) vlines.push_back(l);
  ASSERT_GT(vlines.size(), 1u);
  for (const auto &l : vlines) {
    EXPECT_LE(l.size(), 78u) << l;
    EXPECT_EQ(l.rfind("v ", 0), 0u) << l;
    EXPECT_NE(l.back(), ' ') << l;
  }
  const std::string &last = vlines.back();
  EXPECT_TRUE(last == "v 0" || last.substr(last.size() - 2) == " 0") << last;
  std::vector<int> model = parseModel(r.out);
  ASSERT_EQ(model.size(), 1000u);
  std::set<int> want, got(model.begin(), model.end());
  for (const auto &c : cnf) want.insert(c[0]);
  EXPECT_EQ(got, want);
}

TEST(ModelLine, ShortModelIsOneLine) {
  std::string dir = makeTempDir();
  std::string path = writeTempFile("p cnf 3 3\n1 0\n-2 0\n3 0\n");
  RunResult r = runTarvik({path}, dir);
  ASSERT_EQ(r.status, 10);
  std::vector<std::string> vlines;
  for (const auto &l : splitLines(r.out))
    if (l.rfind("v", 0) == 0) vlines.push_back(l);
  ASSERT_EQ(vlines.size(), 1u);
  EXPECT_EQ(vlines[0], "v 1 -2 3 0");
}
