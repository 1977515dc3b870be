// The clock, the counter reset and the final report: its lines for each kind
// of result, the percentages and their zero divisors, and the timetable.dat
// line appended in the working directory. Times come from the clock, so the
// report's time line is checked by its figures, every other line exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/child_run.h"
#include "support/support.h"

namespace {

std::vector<long *> allCounters() {
  return {&this_num_solutions, &timed_out,
          &this_num_DPL,       &this_num_DPL_leaves,
          &DPL_branches_saved, &pureReductions,
          &eqsfound,           &subsumes,
          &bclsResolved,       &bclsAdded,
          &nClausesChecked,    &nClausesHits,
          &clauseHitsChecked,  &clauseHitsFound,
          &litHitsChecked,     &litHitsFound,
          &forcedlits,         &forcedlitsAdded,
          &forcedbcls,         &forcedbclsAdded};
}

void burnCpu(double seconds) {
  std::clock_t start = std::clock();
  volatile unsigned long x = 0;
  while ((double)(std::clock() - start) / CLOCKS_PER_SEC < seconds) x = x + 1;
}

// A fresh working directory for timetable.dat.
void enterTempDir() { ASSERT_EQ(chdir(makeTempDir().c_str()), 0); }

// Start two seconds of processor time ago, set-up done half a second in.
void setTimes() {
  start_cpu_time = GetInternalRunTime() - 2.0;
  init_cpu_time = start_cpu_time + 0.5;
}

// The figures of the report's time line: total, init, search.
void checkTimeLine(const std::string &line, long dpl, long leaves) {
  double total, init, search;
  long d, l;
  ASSERT_EQ(sscanf(line.c_str(),
                   "c (%lfs cpu sec (%lf init, %lf) used, DPL called %ld "
                   "times, leaves %ld",
                   &total, &init, &search, &d, &l),
            5)
      << line;
  EXPECT_DOUBLE_EQ(init, 0.5);
  EXPECT_GE(total, 2.0);
  EXPECT_LT(total, 3.0);
  EXPECT_NEAR(total, init + search, 0.0015);
  EXPECT_EQ(d, dpl);
  EXPECT_EQ(l, leaves);
}

TEST(Report, ClockIsProcessorSeconds) {
  double t0 = GetInternalRunTime();
  std::clock_t c0 = std::clock();
  burnCpu(0.3);
  double t1 = GetInternalRunTime();
  double c = (double)(std::clock() - c0) / CLOCKS_PER_SEC;
  EXPECT_NEAR(t1 - t0, c, 0.03);
  usleep(200000); // sleeping costs no processor time
  EXPECT_LT(GetInternalRunTime() - t1, 0.05);
}

TEST(Report, InitProblemStatsResetsItsCounters) {
  for (long *c : allCounters()) *c = 7;
  temp_time = start_cpu_time = -1;
  initProblemStats();
  // reset elsewhere: the search's own set-up, or never
  std::vector<long *> kept = {&DPL_branches_saved, &eqsfound,
                              &forcedlits,         &forcedlitsAdded,
                              &forcedbcls,         &forcedbclsAdded};
  for (long *c : allCounters()) {
    bool keep = std::find(kept.begin(), kept.end(), c) != kept.end();
    EXPECT_EQ(*c, keep ? 7 : 0) << "counter #" << (c - allCounters()[0]);
  }
  EXPECT_GE(start_cpu_time, 0);
  EXPECT_EQ(temp_time, start_cpu_time);
}

TEST(Report, InitAndLapTimes) {
  initProblemStats();
  start_cpu_time -= 1.25;
  std::string out = captureStdout(recordInitTime);
  double t;
  ASSERT_EQ(sscanf(out.c_str(), "c Init time: %lf cpu sec.\n", &t), 1) << out;
  EXPECT_NEAR(t, 1.25, 0.015);
  EXPECT_EQ(out.back(), '\n');

  temp_time -= 3;
  out = captureStdout([] { recordTime("lap"); });
  ASSERT_EQ(sscanf(out.c_str(), "lap: %lf cpu sec.\n", &t), 1) << out;
  EXPECT_NEAR(t, 3, 0.015);
  EXPECT_NEAR(temp_time, GetInternalRunTime(), 0.015);
}

struct ResultCase {
  const char *name;
  long solutions, timedOut;
  const char *resultText; // what follows "c name.cnf:"
  const char *statusLine; // "" for none
  const char *field;      // second field of the timetable line
};
// clang-format off
const ResultCase kResult[] = {
  {"unsatisfiable", 0, 0, "c NOT SATISFIABLE\n", "s UNSATISFIABLE\n", "0"},
  {"satisfiable", 1, 0, "c SATISFIABLE: 1 solution(s) found.\n", "", "1"},
  {"timed out", 0, 1, "c \nc Timed out after %6.3fs\n", "s UNKNOWN\n", "-1"},
};
// clang-format on

// Every line of the report and the file line for each kind of result, with
// idle counters: no divisor is positive, so every quotient prints as 0.
TEST(Report, LinesForEachResult) {
  for (const ResultCase &c : kResult) {
    SCOPED_TRACE(c.name);
    enterTempDir();
    for (long *n : allCounters()) *n = 0;
    this_num_solutions = c.solutions;
    timed_out = c.timedOut;
    this_num_DPL = 300;
    this_num_DPL_leaves = 40;
    DPL_branches_saved = 6;
    pureReductions = 2;
    eqsfound = 3;
    subsumes = 9;
    bclsResolved = 11;
    bclsAdded = 12;
    litHitsChecked = -4; // a divisor of 0 or less gives 0
    setTimes();
    std::string out = captureStdout([] { printProblemStats("name.cnf"); });
    double total = end_cpu_time - start_cpu_time;

    char result[128];
    snprintf(result, sizeof result, c.resultText, total);
    std::string head = std::string("c name.cnf:") + result;
    ASSERT_EQ(out.substr(0, head.size()), head);
    std::vector<std::string> lines = splitLines(out.substr(head.size()));
    ASSERT_EQ(lines.size(), c.statusLine[0] ? 11u : 10u) << out;
    checkTimeLine(lines[0], 300, 40);
    std::string rest;
    for (size_t i = 1; i < lines.size(); i++) rest += lines[i] + "\n";
    EXPECT_EQ(rest, std::string("c \n"
                                "c Backjump branches saved 6\n"
                                "c Pures 2, eqs 3\n"
                                "c Bclauses Resolved = 11, Bclauses Added=12\n"
                                "c Lits checked -4, times hit 0 (0.00%). "
                                "Clauses checked 0, hits found 0 (0.00%), Ave "
                                "hits per hit lit  0.00\n"
                                "c Additional lits forced = 0 (0 added 0.00%)\n"
                                "c Additional bcls forced = 0 (0 added 0.00%)\n"
                                "c Nary Clauses checked 0, hits 0 (0.00%)\n"
                                "c\n") +
                        c.statusLine);

    std::vector<std::string> tt = splitLines(readFile("timetable.dat"));
    ASSERT_EQ(tt.size(), 1u);
    std::vector<std::string> f = splitCommas(tt[0]);
    ASSERT_EQ(f.size(), 12u) << tt[0];
    char times[64];
    snprintf(times, sizeof times, "%.3f,%.3f", total, 0.5);
    EXPECT_EQ(tt[0], "name.cnf," + std::string(c.field) + "," + times +
                         ",300,40,0.000000,0,0,2,3,9");
  }
}

// 5 of 20 clauses hit shows as 25.00 on the console and 0.250000 in the file;
// every other quotient of the report with its own figures.
TEST(Report, PercentagesAndRatios) {
  enterTempDir();
  for (long *n : allCounters()) *n = 0;
  this_num_solutions = 1;
  clauseHitsFound = 5;
  clauseHitsChecked = 20;
  litHitsFound = 3;
  litHitsChecked = 4;
  forcedlits = 1;
  forcedlitsAdded = 8;
  forcedbcls = 2;
  forcedbclsAdded = 3;
  nClausesHits = 1;
  nClausesChecked = 3;
  setTimes();
  std::string out = captureStdout([] { printProblemStats("p.cnf"); });
  EXPECT_NE(out.find("c Lits checked 4, times hit 3 (75.00%). Clauses checked "
                     "20, hits found 5 (25.00%), Ave hits per hit lit  1.67\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("c Additional lits forced = 1 (8 added 12.50%)\n"
                     "c Additional bcls forced = 2 (3 added 66.67%)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("c Nary Clauses checked 3, hits 1 (33.33%)\n"),
            std::string::npos)
      << out;
  std::vector<std::string> f =
      splitCommas(splitLines(readFile("timetable.dat")).at(0));
  ASSERT_EQ(f.size(), 12u);
  EXPECT_EQ(f[6], "0.250000");
  EXPECT_EQ(f[7], "5");
  EXPECT_EQ(f[8], "20");
}

// Each percentage is 100 times the count, then divided: 23 of 160 is exactly
// 14.375 and prints as 14.38 (round half to even), where 100 times the
// quotient 0.14375 falls just short and would print 14.37.
TEST(Report, PercentagesScaleBeforeDividing) {
  enterTempDir();
  for (long *n : allCounters()) *n = 0;
  litHitsFound = clauseHitsFound = forcedlits = forcedbcls = nClausesHits = 23;
  litHitsChecked = clauseHitsChecked = forcedlitsAdded = forcedbclsAdded =
      nClausesChecked = 160;
  setTimes();
  std::string out = captureStdout([] { printProblemStats("p.cnf"); });
  EXPECT_NE(out.find("c Lits checked 160, times hit 23 (14.38%). Clauses "
                     "checked 160, hits found 23 (14.38%), Ave hits per hit "
                     "lit  1.00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("c Additional lits forced = 23 (160 added 14.38%)\n"
                     "c Additional bcls forced = 23 (160 added 14.38%)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("c Nary Clauses checked 160, hits 23 (14.38%)\n"),
            std::string::npos)
      << out;
}

// The file is appended to, never truncated: the older run's line comes first.
TEST(Report, TwoRunsLeaveTwoLines) {
  enterTempDir();
  for (long *n : allCounters()) *n = 0;
  setTimes();
  captureStdout([] { printProblemStats("first.cnf"); });
  this_num_solutions = 1;
  captureStdout([] { printProblemStats("second.cnf"); });
  std::vector<std::string> tt = splitLines(readFile("timetable.dat"));
  ASSERT_EQ(tt.size(), 2u);
  EXPECT_EQ(tt[0].rfind("first.cnf,0,", 0), 0u) << tt[0];
  EXPECT_EQ(tt[1].rfind("second.cnf,1,", 0), 0u) << tt[1];
}

// A timetable.dat that cannot be opened for appending ends the run through
// panic, after the report has been printed.
// timetable.dat is a log: when it cannot be opened the report says so in one
// "c " line and returns, so the run still ends with its answer.
TEST(Report, UnwritableTimetableWarns) {
  enterTempDir();
  ASSERT_EQ(mkdir("timetable.dat", 0755), 0);
  std::string out;
  int status = runInChild(
      [] {
        for (long *n : allCounters()) *n = 0;
        setTimes();
        printProblemStats("x.cnf");
      },
      &out);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("c x.cnf:c NOT SATISFIABLE\n", 0), 0u) << out;
  std::string tail = "c\ns UNSATISFIABLE\n"
                     "c Warning: timetable.dat not written: Is a directory\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

} // namespace
