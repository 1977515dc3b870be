// The built binary from the command line: usage errors, how options are
// matched, the settings line, unreadable problems, the empty-clause path with
// its whole report, the base name the report uses, time-outs and the
// timetable.dat lines. Every run has its own scratch working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/support.h"

namespace {

// The whole output expected from a rejected command line. It is compared for equality, so
// spelling, spacing and line ends here must follow the program's usage text exactly.
const char *kUsage =
    "Tarvik. Developed and written by Quillon, Halvenor\n"
    "Usage: Tarvik -t [timeoutvalue] -h [heuristic] (defaults "
    "20000sec,heurstic #4)\n"
    "  Additional flags: -d debug main dpl loop\n"
    "                    -p don't print solution\n"
    "                    -r NUMBER set random seed for some heuristics\n"
    "                    -e turn off equality processing (except at "
    "preprocess)\n"
    "                    -hyp turn off hyper resolution (except at "
    "preprocess)\n"
    "                    -ppb turn off extra path prune backs\n"
    "                    -lpb turn off extra literal prune backs\n"
    "                    -cpb turn off conflict prune backs\n"
    "                    -pcr NUMBER set pacifier rate (default 0)\n";

const std::string kSat = fixture("random3sat_20_sat.cnf");
const std::string kUnsat = fixture("pigeonhole_3_into_2.cnf");

// "{sat}" and "{unsat}" in an argument stand for those fixtures.
std::vector<std::string> expand(std::vector<std::string> args) {
  // args is the function's own copy, so rewriting it in place leaves the caller's table with its
  // placeholders. An argument is replaced only when it equals the placeholder as a whole.
  for (std::string &a : args) {
    if (a == "{sat}") a = kSat;
    if (a == "{unsat}") a = kUnsat;
  }
  return args;
}

// Makes each directory of the '/'-separated relative path under base.
void makeDirs(const std::string &base, const std::string &rel) {
  // made grows by one component per round: "dir/sub" creates base/dir, then base/dir/sub. An empty
  // rel skips the loop and creates nothing.
  std::string made = base;
  size_t from = 0;
  while (from < rel.size()) {
    size_t at = rel.find('/', from);
    // The last component has no '/' after it, so it runs to the end of rel; from then becomes
    // rel.size() + 1 and the loop stops.
    if (at == std::string::npos) at = rel.size();
    made += "/" + rel.substr(from, at - from);
    // mkdir also fails for a directory that already exists, so base has to be free of these names.
    ASSERT_EQ(mkdir(made.c_str(), 0755), 0) << made;
    from = at + 1;
  }
}

// A progress mark of -pcr: "+%d/%d+".
bool hasProgressMark(const std::string &out) {
  // Each '+' is tried as the start of a mark, since an unrelated one may come earlier in the
  // output.
  for (size_t at = out.find('+'); at != std::string::npos;
       at = out.find('+', at + 1)) {
    int hi, deep;
    char end;
    // sscanf counts conversions and would not tell whether a literal '+' after the last one
    // matched, so %c reads that character for the test below. "+3/12+" gives 3 conversions with
    // end '+'; "+3/12 " gives 3 with a blank and is passed over.
    if (sscanf(out.c_str() + at, "+%d/%d%c", &hi, &deep, &end) == 3 &&
        end == '+')
      return true;
  }
  return false;
}

TEST(EndToEnd, UsageErrorsPrintOnlyTheUsage) {
  // The rows leave a numeric option without a usable number: the value is the last thing missing
  // from the line, has no leading digits ("x5", "-"), or is the file name itself, as after -pcr.
  const std::vector<std::vector<std::string>> kBad = {
      {},
      {"-h", "x", "{sat}"},
      {"{sat}", "-h"},
      {"-t"},
      {"{sat}", "-t", "x5"},
      {"-r", "y", "{sat}"},
      {"-pcr", "{sat}"},
      {"-hx", "-2", "-t", "-", "{sat}"},
      {"-h", "99999999999", "{sat}"}, // beyond int: not a readable number
  };
  for (const auto &args : kBad) {
    // A new directory per row, so a timetable.dat found below could come from this run alone.
    std::string dir = makeTempDir();
    RunResult r = runTarvik(expand(args), dir);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_FALSE(exists(dir + "/timetable.dat"));
  }
}

// args may hold the fixture placeholders. status is 10 for the satisfiable fixture and 20 for the
// unsatisfiable one.
struct SettingsCase {
  std::vector<std::string> args;
  const char *settings; // first line of the output
  int status;
};

// The settings line shows how each value was read. Zero and negative time limits fall back to
// 20000, "7x" counts as 7, -tx works as -t, and the later of two -h wins. -hypx must not be taken
// for -h: the path after it would then be an unreadable number and give the usage text.
TEST(EndToEnd, SettingsLineAndOptionMatching) {
  // clang-format off
  const SettingsCase kSettings[] = {
    {{"{sat}"}, "c Settings: FINDNEXTFN=4, timeoutval=20000", 10},
    {{"-t", "60", "{sat}"}, "c Settings: FINDNEXTFN=4, timeoutval=60", 10},
    {{"-t", "0", "{sat}"}, "c Settings: FINDNEXTFN=4, timeoutval=20000", 10},
    {{"-t", "-5", "{sat}"}, "c Settings: FINDNEXTFN=4, timeoutval=20000", 10},
    {{"-tx", "5", "{unsat}"}, "c Settings: FINDNEXTFN=4, timeoutval=5", 20},
    {{"-t", "7x", "{unsat}"}, "c Settings: FINDNEXTFN=4, timeoutval=7", 20},
    {{"{sat}", "-h", "2"}, "c Settings: FINDNEXTFN=2, timeoutval=20000", 10},
    {{"-h", "3", "-h", "1", "{sat}"}, "c Settings: FINDNEXTFN=1, timeoutval=20000", 10},
    {{"-hypx", "{sat}"}, "c Settings: FINDNEXTFN=4, timeoutval=20000", 10},
    {{"-hyp", "-ppb", "-lpb", "-cpb", "-e", "{unsat}"},
     "c Settings: FINDNEXTFN=4, timeoutval=20000", 20},
    {{"-r", "12345", "-h", "0", "{sat}"}, "c Settings: FINDNEXTFN=0, timeoutval=20000", 10},
    {{"-q", "{sat}"}, "c Settings: FINDNEXTFN=4, timeoutval=20000", 10},
  };
  // clang-format on
  for (const SettingsCase &c : kSettings) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult r = runTarvik(expand(c.args), makeTempDir());
    EXPECT_EQ(r.status, c.status) << r.out;
    // Guards the [0] on the next line. As an ASSERT it ends the test, so the remaining rows are
    // not run.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(splitLines(r.out)[0], c.settings);
  }
}

// -debug is -d and -pcrN is -pcr, and neither -ppb nor -pcr is taken for -p.
TEST(EndToEnd, OneLetterAndFourLetterForms) {
  auto has = [](const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
  };
  std::string plain = runTarvik({kSat}, makeTempDir()).out;
  // The newline in front ties the match to the start of a line; the settings line comes first, so
  // a model line has one before it.
  EXPECT_TRUE(has(plain, "\nv "));
  // The baseline for the -debug run: the level lines are absent without the switch, so finding
  // them there shows that it worked.
  EXPECT_FALSE(has(plain, "==>Level"));

  RunResult debug = runTarvik({"-debug", kSat}, makeTempDir());
  EXPECT_EQ(debug.status, 10);
  EXPECT_TRUE(has(debug.out, "==>Level 1\n")) << debug.out;

  RunResult p = runTarvik({"-px", kSat}, makeTempDir());
  EXPECT_EQ(p.status, 10);
  EXPECT_TRUE(has(p.out, "s SATISFIABLE\n"));
  EXPECT_FALSE(has(p.out, "\nv ")) << "-p turns the model line off";

  RunResult ppb = runTarvik({"-ppb", "-pcrate", "1", kSat}, makeTempDir());
  EXPECT_EQ(ppb.status, 10);
  EXPECT_TRUE(has(ppb.out, "\nv ")) << "-ppb and -pcr are not -p";
  EXPECT_TRUE(hasProgressMark(ppb.out)) << "the progress marks of -pcr 1";
}

TEST(EndToEnd, ProblemThatCannotBeRead) {
  const std::string settings = "c Settings: FINDNEXTFN=4, timeoutval=20000\n";
  const std::string failed = "c Problem reading CNF file.\n";
  // A null file leaves the directory empty; otherwise the text goes into bad.cnf, the name those
  // rows pass.
  struct Case {
    std::vector<std::string> args;
    const char *file; // written into the working directory first, if any
    std::string out;
  };
  // -d is used up as an option, which leaves no file name and no message besides the failure line.
  // -q and -x match no option and are therefore opened as files.
  const Case kCases[] = {
      {{"-d"}, nullptr, settings + failed}, // no file name at all
      {{"missing.cnf"},
       nullptr,
       settings +
           "Error opening input 'missing.cnf': No such file or directory!\n" +
           failed},
      {{kSat, "-q"}, // the last bare name wins
       nullptr,
       settings + "Error opening input '-q': No such file or directory!\n" +
           failed},
      {{"-x"},
       nullptr,
       settings + "Error opening input '-x': No such file or directory!\n" +
           failed},
      {{"bad.cnf"},
       "p cnf 2 1\n1 3 0\n",
       settings + "Read illegal literal 3 in file, #vars = 2!\n" + failed},
      {{"bad.cnf"},
       "p cnf 2 1\n1 ; 0\n",
       settings + "Read illegal token ';' in file!\n" + failed},
      {{"bad.cnf"},
       "c nothing\n",
       settings + "Problems finding parameter line in input bad.cnf\n" +
           failed},
      {{"."},
       nullptr,
       settings + "Error opening input '.': Is a directory!\n" + failed},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string dir = makeTempDir();
    if (c.file) writeFile(dir + "/bad.cnf", c.file);
    RunResult r = runTarvik(c.args, dir);
    // Usage errors exit with 1 as well; the settings line at the head of the expected output tells
    // the two apart.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(exists(dir + "/timetable.dat"));
  }
}

// An empty clause: no set-up and no search; the report names the file with
// its directories and shows 0.000 as the set-up time.
TEST(EndToEnd, EmptyClauseReportsUnsatisfiable) {
  std::string dir = makeTempDir();
  makeDirs(dir, "sub/dir");
  // The header's three clauses are "1 -2 3 0", the lone "0", which is the empty one, and "2 0".
  writeFile(dir + "/sub/dir/empty.cnf", "c\np cnf 3 3\n1 -2 3 0\n0\n2 0\n");
  RunResult r = runTarvik({"sub/dir/empty.cnf"}, dir);
  EXPECT_EQ(r.status, 20);
  std::vector<std::string> lines = splitLines(r.out);
  // Has to stop the test on a mismatch, because lines[2] is read and overwritten below.
  ASSERT_EQ(lines.size(), 13u) << r.out;
  // c (T.TTTs cpu sec (0.000 init, T.TTT) used, DPL called 0 times, leaves 0
  const std::string open = "c (", initText = "s cpu sec (0.000 init, ",
                    tail = ") used, DPL called 0 times, leaves 0";
  const std::string &times = lines[2];
  size_t at = times.find(initText);
  // Checks the fixed text around the two times before they are cut out. The size comparison comes
  // before the subtraction, which is unsigned and would wrap on a line shorter than tail.
  ASSERT_TRUE(times.rfind(open, 0) == 0 && at != std::string::npos &&
              times.size() > tail.size() &&
              times.substr(times.size() - tail.size()) == tail)
      << times;
  // In "c (0.012s cpu sec (0.000 init, 0.012) used, ..." open has 3 characters and initText starts
  // at 8, so total is the 5 characters "0.012". search is what lies between the end of initText
  // and tail.
  std::string total = times.substr(open.size(), at - open.size());
  std::string search = times.substr(
      at + initText.size(), times.size() - tail.size() - at - initText.size());
  double t;
  EXPECT_EQ(sscanf(total.c_str(), "%lf", &t), 1) << total;
  EXPECT_EQ(total, search) << "the whole run counts as search time";
  // The times differ from run to run; with a fixed word in their place the rest of the report can
  // be compared as one string.
  lines[2] = "<times>";
  std::string rest;
  for (const std::string &l : lines) rest += l + "\n";
  EXPECT_EQ(rest, "c Settings: FINDNEXTFN=4, timeoutval=20000\n"
                  "c sub/dir/empty.cnf:c NOT SATISFIABLE\n"
                  "<times>\n"
                  "c \n"
                  "c Backjump branches saved 0\n"
                  "c Pures 0, eqs 0\n"
                  "c Bclauses Resolved = 0, Bclauses Added=0\n"
                  "c Lits checked 0, times hit 0 (0.00%). Clauses checked 0, "
                  "hits found 0 (0.00%), Ave hits per hit lit  0.00\n"
                  "c Additional lits forced = 0 (0 added 0.00%)\n"
                  "c Additional bcls forced = 0 (0 added 0.00%)\n"
                  "c Nary Clauses checked 0, hits 0 (0.00%)\n"
                  "c\n"
                  "s UNSATISFIABLE\n");
  std::vector<std::string> tt = timetable(dir);
  ASSERT_EQ(tt.size(), 1u);
  // Twelve fields: the name, 0 for unsatisfiable, the same total text as in the report, the set-up
  // time, then the counters.
  EXPECT_EQ(tt[0],
            "sub/dir/empty.cnf,0," + total + ",0.000,0,0,0.000000,0,0,0,0,0");
}

// The search and the report see the base name: after the last '/', or for a
// name without any '/', after the last '\'.
TEST(EndToEnd, ReportUsesTheBaseName) {
  struct Case {
    const char *dirs, *path; // directories to make, the name to give
    std::string source;      // fixture copied there
    const char *result;      // the report's result text
    int status;
  };
  // In C++ source "\\" is one backslash. "dir\name.cnf" is thus a single file name that needs no
  // directory, while "a\b" is a directory name. That last row has a '/', so the cut must come
  // there and not at the backslash.
  const Case kCases[] = {
      {"dir/sub", "dir/sub/name.cnf", kSat,
       "c SATISFIABLE: 1 solution(s) found.", 10},
      {"dir/sub", "dir/sub/name.cnf", kUnsat, "c NOT SATISFIABLE", 20},
      {"", "dir\\name.cnf", kSat, "c SATISFIABLE: 1 solution(s) found.", 10},
      {"", "dir\\name.cnf", kUnsat, "c NOT SATISFIABLE", 20},
      {"a\\b", "a\\b/name.cnf", kUnsat, "c NOT SATISFIABLE", 20},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    std::string dir = makeTempDir();
    makeDirs(dir, c.dirs);
    // The fixture is copied under a new name, so its own name cannot appear as the base name by
    // accident.
    writeFile(dir + "/" + c.path, readFile(c.source));
    RunResult r = runTarvik({c.path}, dir);
    EXPECT_EQ(r.status, c.status);
    // "c " stands directly before the name, so a report that kept the directories would not match.
    EXPECT_NE(r.out.find(std::string("c name.cnf:") + c.result + "\n"),
              std::string::npos)
        << r.out;
    std::vector<std::string> tt = timetable(dir);
    ASSERT_EQ(tt.size(), 1u);
    // rfind with position 0 tests for a prefix. The second field is 1 for satisfiable and 0 for
    // unsatisfiable.
    EXPECT_EQ(tt[0].rfind(
                  std::string("name.cnf,") + (c.status == 10 ? "1," : "0,"), 0),
              0u)
        << tt[0];
  }
}

// Two runs in one directory leave two lines of 12 fields, the older first.
TEST(EndToEnd, TwoRunsAppendTwoLines) {
  // Both runs share this directory, since the test is about the second one adding to the file and
  // not replacing it.
  std::string dir = makeTempDir();
  EXPECT_EQ(runTarvik({kSat}, dir).status, 10);
  EXPECT_EQ(runTarvik({kUnsat}, dir).status, 20);
  std::vector<std::string> tt = timetable(dir);
  ASSERT_EQ(tt.size(), 2u);
  std::vector<std::string> first = splitCommas(tt[0]),
                           second = splitCommas(tt[1]);
  ASSERT_EQ(first.size(), 12u);
  ASSERT_EQ(second.size(), 12u);
  EXPECT_EQ(first[0], "random3sat_20_sat.cnf");
  EXPECT_EQ(first[1], "1");
  EXPECT_EQ(second[0], "pigeonhole_3_into_2.cnf");
  EXPECT_EQ(second[1], "0");
}

// Pigeonhole 11 into 10 takes the search far longer than one second.
TEST(EndToEnd, TimeOutExitsWithZero) {
  const int p = 11, h = 10;
  Cnf cnf;
  auto v = [&](int i, int j) { return i * h + j + 1; };
  for (int i = 0; i < p; i++) {
    std::vector<int> c;
    for (int j = 0; j < h; j++) c.push_back(v(i, j));
    cnf.push_back(c);
  }
  for (int j = 0; j < h; j++)
    for (int a = 0; a < p; a++)
      for (int b = a + 1; b < p; b++) cnf.push_back({-v(a, j), -v(b, j)});
  std::string dir = makeTempDir();
  writeFile(dir + "/ph.cnf", cnfToText(cnf, p * h));
  RunResult r = runTarvik({"-t", "1", "ph.cnf"}, dir);
  EXPECT_EQ(r.status, 0);
  const std::string head = "c ph.cnf:c \nc Timed out after ";
  size_t at = r.out.find(head);
  ASSERT_NE(at, std::string::npos) << r.out;
  double total;
  char unit;
  EXPECT_EQ(sscanf(r.out.c_str() + at + head.size(), "%lf%c", &total, &unit),
            2);
  // The limit counts the process's processor time from its start, and so
  // does the figure (the clock's ticks of 10 ms may show 0.99).
  EXPECT_GE(total, 0.98);
  EXPECT_EQ(unit, 's');
  std::vector<std::string> lines = splitLines(r.out);
  EXPECT_EQ(lines.back(), "s UNKNOWN");
  std::vector<std::string> tt = timetable(dir);
  ASSERT_EQ(tt.size(), 1u);
  EXPECT_EQ(splitCommas(tt[0]).at(1), "-1");
}

} // namespace
