// Runs that a user and a harness control, on the built binary: the stop
// signals during set-up, during search and while the input stalls, one
// signal delivered twice and a second one, the processor
// limit of ulimit -t, a stop that must never turn into a wrong answer, an
// unwritable timetable.dat and the options that move or drop it, output that
// cannot be written, names that need escaping, and the long options. A
// unit-level test forces the stop flag to show each set-up phase stops
// cleanly. How close the limit holds is measured by scripts/timelimit.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "preprocess/preprocess.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"
#include "theory/theory.h"

namespace {

const std::string kSat = fixture("random3sat_20_sat.cnf");
const std::string kUnsat = fixture("pigeonhole_3_into_2.cnf");

// The clauses of a DIMACS text (comment and parameter lines skipped).
Cnf cnfOf(const std::string &text) {
  Cnf cnf(1);
  for (const std::string &line : splitLines(text)) {
    if (line.empty() || line[0] == 'c' || line[0] == 'p') continue;
    int lit, used;
    for (const char *p = line.c_str(); sscanf(p, "%d%n", &lit, &used) == 1;
         p += used) {
      if (lit == 0)
        cnf.emplace_back();
      else
        cnf.back().push_back(lit);
    }
  }
  cnf.pop_back();
  return cnf;
}

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// A search far longer than any test: pigeonhole 11 into 10.
std::string longSearch(const std::string &dir) {
  std::string path = dir + "/ph.cnf";
  writeFile(path, cnfToText(pigeonHole(11, 10), 110));
  return path;
}

// A set-up of a good fraction of a second (tables for 40,000 literals)
// after a short read: random 3-SAT over 20,000 variables.
std::string longSetUp(const std::string &dir) {
  std::string path = dir + "/big.cnf";
  writeFile(path, cnfToText(randomCnf(7, 20000, 85200, 3, 3), 20000));
  return path;
}

// The binary as a child of this test: stdout and stderr into files (or
// stdout into outFd when given), stdin from inFd when given, an optional
// processor-time rlimit.
struct Child {
  pid_t pid = -1;
  std::string outPath, errPath;
};

Child spawn(const std::vector<std::string> &args, const std::string &cwd,
            int outFd = -1, rlim_t cpuLimit = 0, int inFd = -1) {
  Child c;
  c.outPath = makeTempDir() + "/out";
  c.errPath = c.outPath + ".err";
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int o = outFd >= 0
                ? outFd
                : open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    if (inFd >= 0) dup2(inFd, 0);
    if (cpuLimit) {
      struct rlimit rl = {cpuLimit, cpuLimit + 5};
      setrlimit(RLIMIT_CPU, &rl);
    }
    std::vector<char *> argv{const_cast<char *>(TARVIK_BIN)};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return c;
}

// Waits (at most timeout seconds) until the child's output holds text.
bool waitForOutput(const Child &c, const std::string &text,
                   double timeout = 120) {
  double start = now();
  while (now() - start < timeout) {
    if (has(readFile(c.outPath), text)) return true;
    int status;
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) return false;
    usleep(2000);
  }
  return false;
}

// Exit status, or 128 + signal; kills the child after timeout seconds.
int finish(const Child &c, double timeout = 120) {
  double start = now();
  int status = 0;
  while (waitpid(c.pid, &status, WNOHANG) != c.pid) {
    if (now() - start > timeout) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      ADD_FAILURE() << "the run did not end";
      break;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The time-out's ending: the report's head right after the fraction line,
// s UNKNOWN last, and a timetable.dat line of 12 fields with -1.
void expectTimeOutEnding(const std::string &out, const std::string &dir,
                         const std::string &name) {
  EXPECT_TRUE(has(out, "c Timed Out. Fraction of Space explored: "));
  EXPECT_TRUE(has(out, "c " + name + ":c \nc Timed out after ")) << out;
  std::vector<std::string> lines = splitLines(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "s UNKNOWN");
  for (const std::string &l : lines)
    EXPECT_TRUE(l.rfind("c ", 0) == 0 || l == "c" || l == "s UNKNOWN") << l;
  std::vector<std::string> tt = timetable(dir);
  ASSERT_EQ(tt.size(), 1u);
  std::vector<std::string> f = splitCommas(tt[0]);
  ASSERT_EQ(f.size(), 12u) << tt[0];
  EXPECT_EQ(f[0], name);
  EXPECT_EQ(f[1], "-1");
}

struct SignalCase {
  int sig;
  const char *name;
};
const SignalCase kSignals[] = {{SIGINT, "SIGINT"},
                               {SIGTERM, "SIGTERM"},
                               {SIGHUP, "SIGHUP"},
                               {SIGXCPU, "SIGXCPU"},
                               {SIGALRM, "SIGALRM"}};

// A signal once the set-up has started (reading or building the theory):
// no search, no "Init time", an empty fraction list, the set-up's time.
TEST(RunControl, SignalDuringSetUpEndsAsTimeOut) {
  for (const SignalCase &s : kSignals) {
    SCOPED_TRACE(s.name);
    std::string dir = makeTempDir();
    std::string cnf = longSetUp(dir);
    Child c = spawn({"big.cnf"}, dir);
    ASSERT_TRUE(waitForOutput(c, "c Settings: "));
    kill(c.pid, s.sig);
    EXPECT_EQ(finish(c), 0);
    std::string out = readFile(c.outPath);
    EXPECT_TRUE(has(out, std::string("c Stopped by ") + s.name +
                             ".\nc Timed Out. Fraction of Space explored: c "
                             "big.cnf:c \nc Timed out after "))
        << out;
    EXPECT_FALSE(has(out, "c Init time")) << out;
    EXPECT_TRUE(has(out, " 0.000) used, DPL called 0 times, leaves 0\n"))
        << out;
    expectTimeOutEnding(out, dir, "big.cnf");
  }
}

TEST(RunControl, SignalDuringSearchEndsAsTimeOut) {
  for (const SignalCase &s : kSignals) {
    SCOPED_TRACE(s.name);
    std::string dir = makeTempDir();
    longSearch(dir);
    Child c = spawn({"ph.cnf"}, dir);
    ASSERT_TRUE(waitForOutput(c, "c Init time: "));
    usleep(200000);
    kill(c.pid, s.sig);
    EXPECT_EQ(finish(c), 0);
    std::string out = readFile(c.outPath);
    std::regex head(std::string("c Stopped by ") + s.name +
                    "\\.\nc Timed Out\\. Fraction of Space explored: "
                    "(1/2\\^[0-9]+ \\+)*c ph\\.cnf:c \n");
    EXPECT_TRUE(std::regex_search(out, head)) << out;
    std::smatch m;
    std::regex calls("DPL called ([0-9]+) times");
    ASSERT_TRUE(std::regex_search(out, m, calls)) << out;
    EXPECT_GT(std::stol(m[1]), 0) << "the search had started";
    expectTimeOutEnding(out, dir, "ph.cnf");
  }
}

// ulimit -t sends SIGXCPU at the soft limit: the run ends as a time-out
// long before the default limit.
TEST(RunControl, ProcessorRlimitEndsAsTimeOut) {
  std::string dir = makeTempDir();
  longSearch(dir);
  Child c = spawn({"ph.cnf"}, dir, -1, 1);
  EXPECT_EQ(finish(c), 0);
  std::string out = readFile(c.outPath);
  EXPECT_TRUE(has(out, "c Stopped by SIGXCPU.\n")) << out;
  expectTimeOutEnding(out, dir, "ph.cnf");
}

// Two clauses of 200,000 literals (all positive, all negative): the set-up's
// subsumption test cost the square of their length (74 s, and the stop flag
// was tested only between the two), far past a limit of 5 s. Now the run
// answers at once, inside its limit.
TEST(RunControl, LongClausesAreSetUpWithinTheLimit) {
  const int n = 200000;
  Cnf cnf(2);
  for (int v = 1; v <= n; v++) {
    cnf[0].push_back(v);
    cnf[1].push_back(-v);
  }
  std::string dir = makeTempDir();
  writeFile(dir + "/long.cnf", cnfToText(cnf, n));
  double start = now();
  RunResult r = runProgram({TARVIK_BIN, "--time=5", "long.cnf"}, dir, 60);
  EXPECT_LT(now() - start, 60);
  // a loaded machine may take the limit: then reported as a time-out
  ASSERT_TRUE(r.status == 10 || r.status == 0) << r.out;
  if (r.status == 0) {
    expectTimeOutEnding(r.out, dir, "long.cnf");
    return;
  }
  EXPECT_TRUE(satisfies(cnf, parseModel(r.out)));
  int expected = referenceAnswer(dir + "/long.cnf");
  if (expected != -1) {
    EXPECT_EQ(expected, 10);
  }
}

// Everything the child writes to fd until it closes it (at most timeout
// seconds).
std::string drain(int fd, double timeout = 60) {
  std::string text;
  char buf[1 << 16];
  double start = now();
  struct pollfd p = {fd, POLLIN, 0};
  while (now() - start < timeout && poll(&p, 1, 100) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, (size_t)n);
  }
  return text;
}

// One request may come twice: timeout(1) signals the process and then its
// group, microseconds apart, and the second one used to kill the run before
// its report. A stop signal within a second of the first is that echo and
// changes nothing; one that comes later ends the process at once (Ctrl-C
// twice). Both while the run is blocked writing its trace to a pipe that
// nobody reads yet.
TEST(RunControl, RepeatedStopSignals) {
  for (bool echo : {true, false}) {
    SCOPED_TRACE(echo ? "the echo of the first signal" : "a second request");
    std::string dir = makeTempDir();
    longSearch(dir);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Child c = spawn({"-d", "ph.cnf"}, dir, fds[1]);
    close(fds[1]);
    usleep(300000); // the trace fills the pipe
    kill(c.pid, SIGTERM);
    usleep(echo ? 20000 : 1200000);
    kill(c.pid, SIGTERM);
    usleep(200000);
    int status;
    EXPECT_EQ(waitpid(c.pid, &status, WNOHANG), echo ? 0 : c.pid);
    if (echo) {
      std::string out = drain(fds[0]);
      EXPECT_EQ(finish(c, 30), 0);
      EXPECT_TRUE(has(out, "\nc Stopped by SIGTERM.\nc Timed Out. Fraction"));
      std::vector<std::string> lines = splitLines(out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "s UNKNOWN");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    }
    close(fds[0]);
  }
}

// An input that stalls: a pipe on standard input whose writer sent the
// parameter line and then nothing, a FIFO that nobody opened for writing,
// and one whose writer stalls the same way. A stop signal ends the wait and
// the run as a time-out (reads used to resume after the handler, and the
// open of a FIFO without a writer never returned).
TEST(RunControl, StopSignalEndsAWaitForInput) {
  signal(SIGPIPE, SIG_IGN);
  const char *kInputs[] = {"standard input", "FIFO without a writer",
                           "FIFO with a stalled writer"};
  const char *kHead = "c stalls after the first clause\np cnf 3 2\n1 2 0\n";
  for (const char *input : kInputs) {
    for (const SignalCase &s : {kSignals[0], kSignals[1], kSignals[4]}) {
      SCOPED_TRACE(std::string(input) + ", " + s.name);
      std::string dir = makeTempDir();
      bool fifo = input[0] == 'F';
      int writer = -1;
      Child c;
      if (fifo) {
        ASSERT_EQ(mkfifo((dir + "/in.cnf").c_str(), 0644), 0);
        c = spawn({"in.cnf"}, dir);
      } else {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        c = spawn({"-"}, dir, -1, 0, fds[0]);
        close(fds[0]);
        writer = fds[1];
      }
      if (fifo && strstr(input, "stalled")) {
        // the writer's side opens once the run opened the reading side
        for (double start = now(); writer < 0 && now() - start < 10;
             usleep(2000))
          writer = open((dir + "/in.cnf").c_str(), O_WRONLY | O_NONBLOCK);
        EXPECT_GE(writer, 0) << "the run never opened the FIFO";
      }
      if (writer >= 0) {
        EXPECT_EQ(write(writer, kHead, strlen(kHead)), (ssize_t)strlen(kHead));
      }
      EXPECT_TRUE(waitForOutput(c, "c Settings: ", 10));
      usleep(100000); // waiting for the input
      kill(c.pid, s.sig);
      EXPECT_EQ(finish(c, 30), 0);
      if (writer >= 0) close(writer);
      std::string out = readFile(c.outPath);
      std::string name = fifo ? "in.cnf" : "<stdin>";
      EXPECT_TRUE(has(out, std::string("c Stopped by ") + s.name +
                               ".\nc Timed Out. Fraction of Space explored: "
                               "c " +
                               name + ":c \nc Timed out after "))
          << out;
      expectTimeOutEnding(out, dir, name);
    }
  }
}

// A limit that stops the run anywhere (reading, set-up, a propagation, a
// lookahead) never turns into a claimed answer: every run either reports the
// time-out or an answer that the reference solver confirms, with a model
// that satisfies the problem.
TEST(RunControl, StoppedRunsNeverClaimAnAnswer) {
  const char *limits[] = {"0.01", "0.03", "0.1", "0.3"};
  int stopped = 0, answered = 0;
  for (int seed = 0; seed < 10; seed++) {
    Cnf cnf = randomCnf(100 + seed, 130, 554, 3, 3);
    std::string dir = makeTempDir();
    std::string path = dir + "/r.cnf";
    writeFile(path, cnfToText(cnf, 130));
    int expected = referenceAnswer(path);
    for (const char *limit : limits) {
      std::string h = std::to_string(seed % 6);
      SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + " -h " + h +
                   " --time=" + limit);
      RunResult r =
          runTarvik({"-h", h, std::string("--time=") + limit, "r.cnf"}, dir);
      if (r.status == 0) {
        stopped++;
        EXPECT_EQ(splitLines(r.out).back(), "s UNKNOWN") << r.out;
        continue;
      }
      answered++;
      ASSERT_TRUE(r.status == 10 || r.status == 20) << r.out;
      if (expected != -1) {
        EXPECT_EQ(r.status, expected);
      }
      if (r.status == 10) {
        EXPECT_TRUE(satisfies(cnf, parseModel(r.out)));
      }
    }
  }
  EXPECT_GT(stopped, 0) << "no run was stopped: the limits are too long";
  EXPECT_GT(answered, 0) << "no run answered: the problems are too hard";
  RecordProperty("stopped", stopped);
  RecordProperty("answered", answered);
}

// timetable.dat is a log: when it cannot be written the run warns once (on
// standard output and standard error) and ends with its answer and model.
TEST(RunControl, UnwritableTimetableKeepsTheAnswer) {
  struct Case {
    const char *what;
    std::vector<std::string> extra; // options
    const char *target;             // what the warning names
    const char *cause;
  };
  const Case kCases[] = {
      {"directory", {}, "timetable.dat", "Is a directory"},
      {"fifo", {}, "timetable.dat", "not a regular file"},
      {"full", {"--timetable=/dev/full"}, "/dev/full", "not a regular file"},
      {"missing dir",
       {"--timetable=no/such/dir/t.dat"},
       "no/such/dir/t.dat",
       "No such file or directory"},
  };
  for (const Case &c : kCases) {
    for (const std::string &problem : {kSat, kUnsat}) {
      SCOPED_TRACE(std::string(c.what) + " " + problem);
      std::string dir = makeTempDir();
      if (std::string(c.what) == "directory") {
        ASSERT_EQ(mkdir((dir + "/timetable.dat").c_str(), 0755), 0);
      }
      if (std::string(c.what) == "fifo") {
        ASSERT_EQ(mkfifo((dir + "/timetable.dat").c_str(), 0644), 0);
      }
      std::vector<std::string> args = c.extra;
      args.push_back(problem);
      RunResult r = runTarvik(args, dir);
      bool sat = problem == kSat;
      EXPECT_EQ(r.status, sat ? 10 : 20) << r.out;
      std::string warning = std::string("c Warning: ") + c.target +
                            " not written: " + c.cause + "\n";
      EXPECT_TRUE(has(r.out, warning)) << r.out;
      // the last line of standard error (a sanitizer build may warn first)
      std::string line =
          std::string("tarvik: ") + c.target + " not written: " + c.cause;
      std::vector<std::string> err = splitLines(r.err);
      ASSERT_FALSE(err.empty());
      EXPECT_EQ(err.back(), line);
      EXPECT_TRUE(has(r.out, sat ? "s SATISFIABLE\n" : "s UNSATISFIABLE\n"));
      if (sat) {
        EXPECT_TRUE(satisfies(cnfOf(readFile(problem)), parseModel(r.out)));
      }
    }
  }
}

TEST(RunControl, TimetableOptions) {
  std::string dir = makeTempDir();
  ASSERT_EQ(mkdir((dir + "/logs").c_str(), 0755), 0);
  EXPECT_EQ(runTarvik({"--timetable=logs/t.dat", kSat}, dir).status, 10);
  EXPECT_EQ(runTarvik({kUnsat, "--timetable=logs/t.dat"}, dir).status, 20);
  EXPECT_FALSE(exists(dir + "/timetable.dat"));
  std::vector<std::string> tt = splitLines(readFile(dir + "/logs/t.dat"));
  ASSERT_EQ(tt.size(), 2u);
  EXPECT_EQ(splitCommas(tt[0]).at(1), "1");
  EXPECT_EQ(splitCommas(tt[1]).at(1), "0");

  RunResult none = runTarvik({"--no-timetable", kSat}, dir);
  EXPECT_EQ(none.status, 10);
  EXPECT_FALSE(exists(dir + "/timetable.dat"));
  EXPECT_EQ(splitLines(readFile(dir + "/logs/t.dat")).size(), 2u);
  EXPECT_FALSE(has(none.out, "Warning"));
}

// Output nobody can read is a failure, whatever the run found.
TEST(RunControl, UnwritableStandardOutputIsExitOne) {
  for (const std::string &problem : {kSat, kUnsat}) {
    SCOPED_TRACE(problem);
    std::string dir = makeTempDir();
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Child c = spawn({problem}, dir, full);
    close(full);
    EXPECT_EQ(finish(c), 1);
    EXPECT_EQ(readFile(c.errPath),
              "tarvik: cannot write standard output: No space left on "
              "device\n");
    EXPECT_FALSE(exists(dir + "/timetable.dat"));
  }
  // A closed descriptor: nothing is read, nothing is written.
  std::string dir = makeTempDir();
  std::string err = makeTempDir() + "/err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(e, 2);
    close(1);
    execl(TARVIK_BIN, TARVIK_BIN, kSat.c_str(), (char *)nullptr);
    _exit(127);
  }
  int status;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(readFile(err), "tarvik: cannot write standard output: it is "
                           "closed\n");
  EXPECT_FALSE(exists(dir + "/timetable.dat"));
}

// A comma, a '%', a line end or another control byte in the name is written
// as %HH in the report's name line and the timetable.dat record, so every
// output line keeps its prefix and the record its 12 fields.
TEST(RunControl, NamesAreEscaped) {
  std::string dir = makeTempDir();
  const std::string name = "a,b\nc%d\te\r\x01.cnf";
  writeFile(dir + "/" + name, readFile(kUnsat));
  RunResult r = runTarvik({name}, dir);
  EXPECT_EQ(r.status, 20);
  const std::string escaped = "a%2Cb%0Ac%25d%09e%0D%01.cnf";
  EXPECT_TRUE(has(r.out, "\nc " + escaped + ":c NOT SATISFIABLE\n")) << r.out;
  for (const std::string &l : splitLines(r.out))
    EXPECT_TRUE(l.rfind("c ", 0) == 0 || l == "c" || l.rfind("s ", 0) == 0)
        << l;
  std::vector<std::string> tt = timetable(dir);
  ASSERT_EQ(tt.size(), 1u);
  std::vector<std::string> f = splitCommas(tt[0]);
  ASSERT_EQ(f.size(), 12u) << tt[0];
  EXPECT_EQ(f[0], escaped);
  EXPECT_EQ(f[1], "0");
}

const char *kUsageHead = "Tarvik. Developed and written by Quillon, Halvenor\n";

TEST(RunControl, HelpAndVersion) {
  std::string dir = makeTempDir();
  RunResult help = runTarvik({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(kUsageHead, 0), 0u) << help.out;
  for (const char *opt :
       {"--help", "--version", "--time=SECONDS", "--timetable=FILE",
        "--no-timetable", "--progress[=SECONDS]"})
    EXPECT_TRUE(has(help.out, std::string("    ") + opt + " ")) << opt;

  RunResult version = runTarvik({"--version", kSat}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(
      version.out, std::regex("tarvik [0-9]+\\.[0-9]+\\.[0-9]+\nBuild type: "
                              "[A-Za-z]+\n")))
      << version.out;
  EXPECT_FALSE(exists(dir + "/timetable.dat")) << "nothing was run";
}

// Unknown long options and bad values are usage errors: the usage text on
// standard output, the cause on standard error, status 1, nothing read.
TEST(RunControl, BadLongOptionsAreUsageErrors) {
  const char *kBad[] = {
      "--bogus",          "--time",       "--time=",       "--time=0",
      "--time=-1",        "--time=abc",   "--time=1x",     "--time=inf",
      "--time=nan",       "--help=yes",   "--timetable",   "--timetable=",
      "--no-timetable=x", "--Time=5",     "--progress=",   "--progress=0",
      "--progress=-2",    "--progress=x", "--progress=inf"};
  for (const char *arg : kBad) {
    SCOPED_TRACE(arg);
    std::string dir = makeTempDir();
    RunResult r = runTarvik({arg, kSat}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(kUsageHead, 0), 0u) << r.out;
    EXPECT_EQ(splitLines(r.out).size(), 11u);
    EXPECT_EQ(r.err.rfind("tarvik: ", 0), 0u) << r.err;
    EXPECT_FALSE(exists(dir + "/timetable.dat"));
  }
}

TEST(RunControl, TimeOptionAndTheSettingsLine) {
  struct Case {
    std::vector<std::string> args;
    const char *settings;
  };
  const Case kCases[] = {
      {{"--time=2", kSat}, "c Settings: FINDNEXTFN=4, timeoutval=2"},
      {{"--time=0.5", kSat}, "c Settings: FINDNEXTFN=4, timeoutval=0.5"},
      {{"-t", "5", "--time=2.5", kSat},
       "c Settings: FINDNEXTFN=4, timeoutval=2.5"},
      {{"--time=2.5", "-t", "5", kSat},
       "c Settings: FINDNEXTFN=4, timeoutval=5"},
      {{"--time=2.5", "-t", "0", kSat},
       "c Settings: FINDNEXTFN=4, timeoutval=2.5"},
      {{"-t", "0.5", kSat}, "c Settings: FINDNEXTFN=4, timeoutval=20000"},
      // A bare "--" is a file name as before; the later name replaces it.
      {{"--", kSat}, "c Settings: FINDNEXTFN=4, timeoutval=20000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult r = runTarvik(c.args, makeTempDir());
    EXPECT_EQ(r.status, 10) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(splitLines(r.out)[0], c.settings);
  }
}

// --progress: a line every so many processor seconds of the search, each
// with the process's time, the branches so far, their rate and the level.
const std::regex kProgressLine("c Progress: ([0-9]+\\.[0-9])s cpu, ([0-9]+) "
                               "branches, [0-9]+ branches/s, depth [0-9]+");

std::vector<std::string> progressLines(const std::string &out) {
  std::vector<std::string> lines;
  for (const std::string &l : splitLines(out))
    if (l.rfind("c Progress", 0) == 0) lines.push_back(l);
  return lines;
}

TEST(RunControl, ProgressLinesDuringTheSearch) {
  std::string dir = makeTempDir();
  longSearch(dir);
  RunResult r = runTarvik({"--progress=0.2", "--time=2", "ph.cnf"}, dir);
  EXPECT_EQ(r.status, 0);
  expectTimeOutEnding(r.out, dir, "ph.cnf");
  std::vector<std::string> lines = progressLines(r.out);
  EXPECT_GE(lines.size(), 3u) << r.out; // about 9; fewer on a loaded machine
  double lastTime = 0;
  long lastBranches = 0;
  for (const std::string &l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, kProgressLine)) << l;
    EXPECT_GE(std::stod(m[1]), lastTime) << l; // tenths: two may round alike
    EXPECT_GE(std::stol(m[2]), lastBranches) << l;
    lastTime = std::stod(m[1]);
    lastBranches = std::stol(m[2]);
  }
  size_t first = r.out.find("c Progress"), init = r.out.find("c Init time");
  EXPECT_LT(init, first) << "only the search prints them";
  EXPECT_LT(r.out.rfind("c Progress"), r.out.find("c Timed Out."));
}

// The option adds its lines and changes nothing else: the answer, the
// report's counters and the exit status are those of the run without it.
TEST(RunControl, ProgressChangesNothingElse) {
  std::string dir = makeTempDir();
  writeFile(dir + "/ph.cnf", cnfToText(pigeonHole(10, 9), 90));
  RunResult plain = runTarvik({"--no-timetable", "ph.cnf"}, dir);
  RunResult with =
      runTarvik({"--no-timetable", "--progress=0.05", "ph.cnf"}, dir);
  EXPECT_EQ(plain.status, 20);
  EXPECT_EQ(with.status, plain.status);
  EXPECT_TRUE(progressLines(plain.out).empty()) << plain.out;
  EXPECT_FALSE(progressLines(with.out).empty()) << "the search was too short";
  // the figures of processor time differ from run to run
  auto rest = [](const std::string &out) {
    std::string kept;
    for (const std::string &l : splitLines(out))
      if (l.rfind("c Progress", 0) != 0) kept += l + "\n";
    return std::regex_replace(kept, std::regex("[0-9]+\\.[0-9]+"), "T");
  };
  EXPECT_EQ(rest(with.out), rest(plain.out));
}

// ------------------------------------------------------------- unit level
// The flag forced before a set-up phase: the phase stops at its first test,
// leaves the queues empty, and the run ends as a time-out.

const std::string kChain = "p cnf 6 7\n1 2 0\n-1 3 0\n-3 4 0\n-4 5 -6 0\n"
                           "2 5 6 0\n-2 -5 0\n1 -6 3 0\n";

TEST(RunControlUnit, StopBeforePreprocessingReturnsAtOnce) {
  std::string out;
  int status = runInChild(
      [] {
        ASSERT_TRUE(readCnfText(kChain));
        initProblemStats();
        STOP_REQUESTED = 1;
        initprob();
        EXPECT_EQ(bclsAdded, 0);
        EXPECT_EQ(CONTRADICTION.flag, 0);
        if (testing::Test::HasFailure()) _exit(3);
      },
      &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_FALSE(has(out, "c In reduced theory")) << out;
}

// Both loops drop their queued work when the flag is up, and change nothing.
TEST(RunControlUnit, StoppedPropagationLeavesNoWork) {
  for (bool search : {false, true}) {
    SCOPED_TRACE(search ? "search form" : "preprocessing form");
    std::string out;
    int status = runInChild(
        [search] {
          buildTheory(kChain);
          int a = -1;
          for (int i = 0; i < NLITS && a < 0; i++)
            if (isActiveLit(&THELITS[i])) a = i;
          ASSERT_GE(a, 0);
          long added = bclsAdded;
          STOP_REQUESTED = 1;
          if (search) {
            pushLevelMarker();
            pushupstack(a, &dagTrue);
            propagateStacks();
          } else {
            pushupstackNoUndo(a);
            propagateStacksNoUndo();
          }
          EXPECT_EQ(upstack->count, 0);
          EXPECT_EQ(upstack->in[a], 0);
          EXPECT_EQ(pbclstack, nullptr);
          EXPECT_EQ(sizeclschkstack, 0);
          EXPECT_EQ(clsToChk->count, 0);
          EXPECT_EQ(THELITS[a].value, 1) << "never assigned";
          EXPECT_EQ(bclsAdded, added);
          EXPECT_EQ(CONTRADICTION.flag, 0);
          if (testing::Test::HasFailure()) _exit(3);
        },
        &out);
    EXPECT_EQ(status, 0) << out;
  }
}

// A stop at any point of the driver's run: forced here before it reads.
TEST(RunControlUnit, StopBeforeReadingReportsTimeOut) {
  std::string dir = makeTempDir();
  writeFile(dir + "/chain.cnf", kChain);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string out;
  int status = runInChild(
      [] {
        filename = "chain.cnf";
        STOP_REQUESTED = 1;
        runSolver(0, 0);
      },
      &out);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(has(out, "c Timed Out. Fraction of Space explored: c "
                       "chain.cnf:c \nc Timed out after "))
      << out;
  expectTimeOutEnding(out, dir, "chain.cnf");
}

// After a complete set-up, the first search level sees the flag: the run
// ends there with the time-out's report, having branched nowhere.
TEST(RunControlUnit, StopBeforeTheSearchEndsTheRun) {
  std::string dir = makeTempDir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string out;
  int status = runInChild(
      [] {
        buildTheory(kChain);
        initHeur();
        initDPL();
        initNoGoods();
        filename = "chain.cnf";
        HIGHESTBTLEVEL = NLITS;
        pushLevelMarker();
        STOP_REQUESTED = 1;
        runDPL();
        _exit(3); // not reached: the search ends the process
      },
      &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(has(out, "c Timed Out. Fraction of Space explored: c "
                       "chain.cnf:c \nc Timed out after "))
      << out;
  EXPECT_TRUE(has(out, "DPL called 0 times, leaves 0\n")) << out;
  expectTimeOutEnding(out, dir, "chain.cnf");
}

} // namespace
