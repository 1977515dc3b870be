// Test support for the input layer; see io_support.h.
#include "support/io_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

// Forks, points the child's three standard streams at files and polls for its end. The child
// reports trouble in its setup through its exit status, 126 when a file cannot be opened and 127
// when chdir or execv fails, so a program that itself exits with one of these codes looks the same
// to the caller.
RunResult runProgramWithInput(const std::vector<std::string> &argv,
                              const std::string &cwd,
                              const std::string &inputPath,
                              double timeoutSeconds) {
  RunResult r{-1, "", ""};
  std::string outPath = makeTempDir() + "/out", errPath = outPath + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Opened after chdir, so a relative inputPath is looked up in cwd.
    int in = open(inputPath.c_str(), O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    std::vector<char *> args;
    // execv takes non-const char pointers ended by a null; these point into argv's strings, which
    // stay alive in the child's copy of memory.
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // WNOHANG returns at once while the child still runs, which lets the loop watch the clock; a
    // blocking wait could not time out.
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double el =
        (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    if (el > timeoutSeconds) {
      // SIGKILL cannot be caught, so the blocking waitpid after it can reap the child; r.status
      // then becomes 128 + 9 = 137.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "timed out: " << argv[0];
      break;
    }
    usleep(2000);
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

RunResult runTarvikWithInput(const std::vector<std::string> &args,
                             const std::string &cwd,
                             const std::string &inputPath) {
  std::vector<std::string> argv{TARVIK_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgramWithInput(argv, cwd, inputPath);
}

std::string findOnPath(const std::string &name) {
  const char *path = getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t from = 0;
  // The last entry has no colon after it: at becomes dirs.size(), from one more than that, and the
  // loop ends. Empty entries (at == from) are skipped, so "/bin::/usr/bin" tries two folders.
  while (from <= dirs.size()) {
    size_t at = dirs.find(':', from);
    if (at == std::string::npos) at = dirs.size();
    std::string candidate = dirs.substr(from, at - from) + "/" + name;
    if (at > from && access(candidate.c_str(), X_OK) == 0) return candidate;
    from = at + 1;
  }
  return "";
}

const std::vector<std::string> kCompressedFormats = {"gzip", "xz", "lzma",
                                                     "bzip2",
#ifdef TARVIK_HAVE_ZSTD
                                                     "zstd"
#endif
};

std::string compressWith(const std::string &format, const std::string &data) {
  std::string tool = format == "lzma" ? "xz" : format;
  std::string path = findOnPath(tool);
  if (path.empty()) {
    ADD_FAILURE() << tool << " is not installed";
    return "";
  }
  std::vector<std::string> argv{path, "-c", "-1"}; // fastest; small blocks
  if (format == "lzma") argv.push_back("--format=lzma");
  if (format == "zstd") argv.push_back("-q");
  std::string plain = writeTempFile(data, "plain");
  // The tool gets the text on standard input and, through -c, writes to standard output, so r.out
  // is the compressed data.
  RunResult r = runProgramWithInput(argv, makeTempDir(), plain);
  EXPECT_EQ(r.status, 0) << tool << ": " << r.err;
  return r.status == 0 ? r.out : "";
}
