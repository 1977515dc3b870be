// Running things in another process: a program or the built binary with its
// standard output and error collected, and test code in a forked child, so
// that every case starts from clean global state and a crash or an exit in
// the code under test fails one case instead of the whole test program.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct RunResult {
  int status;      // exit status, or 128 + signal
  std::string out; // standard output
  std::string err; // standard error
  double cpu = 0;  // processor seconds (user + system) the program used
};
// Runs any program (argv[0] is the path) in cwd, standard input read from
// stdinPath; a run longer than timeoutSeconds is killed and fails the test.
RunResult runProgram(const std::vector<std::string> &argv,
                     const std::string &cwd, double timeoutSeconds = 120,
                     const std::string &stdinPath = "/dev/null");
// Runs a bash script in cwd (pipes, FIFOs, redirections), each "{bin}" in it
// standing for the built tarvik binary.
RunResult runShell(std::string script, const std::string &cwd);
// Runs the built tarvik binary with args in working directory cwd, standard
// input from stdinPath.
RunResult runTarvik(const std::vector<std::string> &args,
                    const std::string &cwd,
                    const std::string &stdinPath = "/dev/null");

// Runs fn in a forked child with its standard output captured; the child
// exits with 0 when fn returns. Returns the child's exit status.
int runInChild(const std::function<void()> &fn, std::string *out = nullptr);

// Runs body in a forked child; the child's failed expectations are printed
// there and become one failure here, labelled, with the child's output (also
// handed back through out when given).
void expectInChild(const std::string &label, const std::function<void()> &body,
                   std::string *out = nullptr);
// Runs fn in a forked child and returns the text it reported, or the
// numbers; fails the test when the child does not end normally.
std::string textFromChild(const std::function<std::string()> &fn);
std::vector<long>
numbersFromChild(const std::function<std::vector<long>()> &fn);
