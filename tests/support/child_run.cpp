// Running programs and test code in other processes; see child_run.h.
#include "support/child_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "support/support.h"

// Forks children to run either an outside program or a piece of test code, and brings back their
// exit status and output. runShell and runTarvik only build an argument list for runProgram, which
// sends the child's streams to files, polls until the child ends or its time is up, and then reads
// the files. The callback helpers rest on runInChild, which forks without exec and captures
// standard output through a pipe. textFromChild prints a marker before its result to tell it from
// other output, and numbersFromChild parses that text.
RunResult runProgram(const std::vector<std::string> &argv,
                     const std::string &cwd, double timeoutSeconds,
                     const std::string &stdinPath) {
  RunResult r{-1, "", ""};
  std::string outPath = makeTempDir() + "/out", errPath = outPath + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open(stdinPath.c_str(), O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. A failed chdir gives 127 too, and a stream file that cannot
    // be opened gives 126, so the caller sees these as ordinary exit statuses.
    _exit(127);
  }
  int status = 0;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  struct rusage usage = {};
  for (;;) {
    pid_t w = wait4(pid, &status, WNOHANG, &usage);
    if (w == pid) break;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double el =
        (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    if (el > timeoutSeconds) {
      kill(pid, SIGKILL);
      // Blocks until the killed child is reaped, so status and usage are filled in; r.status then
      // comes out as 128 + 9 = 137.
      wait4(pid, &status, 0, &usage);
      ADD_FAILURE() << "timed out: " << argv[0];
      break;
    }
    usleep(2000);
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
          usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

RunResult runShell(std::string script, const std::string &cwd) {
  for (size_t at = script.find("{bin}"); at != std::string::npos;
       at = script.find("{bin}", at))
    script.replace(at, 5, TARVIK_BIN);
  return runProgram({"/bin/bash", "-c", script}, cwd, 60);
}

RunResult runTarvik(const std::vector<std::string> &args,
                    const std::string &cwd, const std::string &stdinPath) {
  std::vector<std::string> argv{TARVIK_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, cwd, 120, stdinPath);
}

static std::string drain(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, n);
  return s;
}

int runInChild(const std::function<void()> &fn, std::string *out) {
  makeTempRoot(); // the child's folders go where this process removes them
  // Text still buffered here would be copied into the child by fork and flushed into the pipe,
  // showing up in the captured output.
  fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    fn();
    fflush(stdout);
    _exit(0);
  }
  // While the parent holds a write end open, read never reports end of file and drain would not
  // return.
  close(fds[1]);
  // Drained before waitpid: a child that fills the pipe blocks in write and could not exit.
  std::string s = drain(fds[0]);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = s;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void expectInChild(const std::string &label, const std::function<void()> &body,
                   std::string *childOut) {
  // The child inherits the results recorded so far; it judges only the ones
  // its body adds.
  const testing::TestResult *res =
      testing::UnitTest::GetInstance()->current_test_info()->result();
  std::string out;
  int status = runInChild(
      [&] {
        int before = res->total_part_count();
        body();
        // The _exit(3) below skips the flush at the end of runInChild, so the failure messages
        // must be pushed out here.
        fflush(stdout);
        for (int i = before; i < res->total_part_count(); i++)
          if (res->GetTestPartResult(i).failed()) _exit(3);
      },
      &out);
  EXPECT_EQ(status, 0) << "case: " << label << "\n" << out;
  if (childOut) *childOut = out;
}

static const char kMarker[] = "\n@@child@@\n"; // after the solver's output

std::string textFromChild(const std::function<std::string()> &fn) {
  std::string out;
  int status = runInChild(
      [&] {
        std::string s = fn();
        fputs(kMarker, stdout);
        fputs(s.c_str(), stdout);
      },
      &out);
  EXPECT_EQ(status, 0) << out;
  // The last marker counts, so fn's text must not contain the marker itself.
  size_t at = out.rfind(kMarker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "child reported nothing:\n" << out;
    return "";
  }
  return out.substr(at + sizeof kMarker - 1);
}

std::vector<long>
numbersFromChild(const std::function<std::vector<long>()> &fn) {
  std::istringstream ss(textFromChild([&] {
    std::string s;
    // {3, -1} travels as "3 -1 "; an empty list travels as "", which is also what a failed child
    // yields.
    for (long n : fn()) s += std::to_string(n) + " ";
    return s;
  }));
  std::vector<long> nums;
  long n;
  while (ss >> n) nums.push_back(n);
  return nums;
}
