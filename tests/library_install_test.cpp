// libtarvik as a user gets it: cmake --install of this build into a fresh
// prefix, then, against that prefix only, a C program built through
// pkg-config, a C project through find_package(Tarvik) linking the shared
// and the static library, the Python module under the system python3, and
// the README's two examples of "Using Tarvik from a program", whose output
// must be the one the README shows. A program's answers are the reference
// solver's and its models are checked. Under the sanitizers the programs
// are built with the same flags (and python3 runs with their runtime
// preloaded), so the library's checks stay on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/support.h"

namespace {

const std::string kBuildFlags = TARVIK_BUILD_FLAGS;
bool sanitized() { return kBuildFlags.find("-fsanitize") != std::string::npos; }

std::string shellQuoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// This build installed into a fresh prefix; "" (with a failure) when the
// installation failed.
std::string installPrefix() {
  std::string prefix = makeTempDir() + "/prefix";
  RunResult r = runProgram(
      {TARVIK_CMAKE, "--install", TARVIK_BUILD_DIR, "--prefix", prefix},
      "/tmp");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.status == 0 ? prefix : "";
}

std::string libDir(const std::string &prefix) {
  return prefix + "/" + TARVIK_INSTALL_LIBDIR;
}

std::string cCompiler() { return TARVIK_CC; }

// The environment of a python3 run that imports the module installed under
// prefix (and the sanitizers' runtime, when the library has them).
std::string pythonEnv(const std::string &prefix) {
  std::string env = "env -u TARVIK_LIBRARY PYTHONPATH=" +
                    shellQuoted(prefix + "/" + TARVIK_PYTHON_DIR) + " ";
  if (sanitized()) {
    std::string runtimes;
    for (const char *lib : {"libasan.so", "libubsan.so"}) {
      RunResult r =
          runShell(std::string(TARVIK_CC) + " -print-file-name=" + lib, "/tmp");
      std::string path = r.out.substr(0, r.out.find('\n'));
      if (!runtimes.empty()) runtimes += ":";
      runtimes += path;
    }
    env +=
        "LD_PRELOAD=" + shellQuoted(runtimes) + " ASAN_OPTIONS=detect_leaks=0 ";
  }
  return env;
}

// The client's two solves: answer lines and what follows each.
struct ClientRun {
  std::vector<int> answers;             // 10, 20 or 0 per solve
  std::vector<std::vector<int>> models; // per satisfiable solve
  std::vector<std::vector<int>> failed; // per unsatisfiable solve
};

ClientRun parseClient(const std::string &out) {
  ClientRun c;
  for (const std::string &line : splitLines(out)) {
    if (line == "s SATISFIABLE") c.answers.push_back(10);
    if (line == "s UNSATISFIABLE") c.answers.push_back(20);
    if (line == "s UNKNOWN") c.answers.push_back(0);
    if (line.rfind("v ", 0) == 0) c.models.push_back(parseModel(line));
    if (line.rfind("c failed", 0) == 0) {
      std::vector<int> f;
      std::istringstream words(line.substr(8));
      for (int lit; words >> lit;) f.push_back(lit);
      c.failed.push_back(f);
    }
  }
  return c;
}

// The client on a satisfiable and an unsatisfiable problem, under
// assumptions: its answers are the reference's, its models hold, its
// failed assumptions are refuted.
void checkClient(const std::string &program, const std::string &label) {
  struct Problem {
    Cnf cnf;
    std::vector<int> assumptions;
  };
  const Problem problems[] = {
      {randomCnf(3, 50, 180, 3, 3), {1, -2, 3}},
      {pigeonHole(6, 5), {1}},
  };
  for (const Problem &p : problems) {
    int nvars = 0;
    for (const std::vector<int> &c : p.cnf)
      for (int l : c) nvars = std::max(nvars, std::abs(l));
    std::string path = writeTempFile(cnfToText(p.cnf, nvars));
    std::vector<std::string> argv{program, path};
    for (int a : p.assumptions) argv.push_back(std::to_string(a));
    RunResult r = runProgram(argv, "/tmp");
    ASSERT_EQ(r.status, 0) << label << ": " << r.err;
    EXPECT_NE(r.out.find("c tarvik-lookahead " TARVIK_PROJECT_VERSION
                         " (" TARVIK_PROJECT_VERSION "), 2 solves"),
              std::string::npos)
        << label << ": " << r.out;
    ClientRun c = parseClient(r.out);
    ASSERT_EQ(c.answers.size(), 2u) << label << ": " << r.out;
    Cnf under = p.cnf;
    for (int a : p.assumptions) under.push_back({a});
    std::string underPath = writeTempFile(cnfToText(under, nvars));
    int expected[2] = {referenceAnswer(underPath), referenceAnswer(path)};
    size_t models = 0, refuted = 0;
    for (int k = 0; k < 2; k++) {
      if (expected[k] > 0) {
        EXPECT_EQ(c.answers[k], expected[k]) << label << " " << k;
      }
      if (c.answers[k] == 10) {
        ASSERT_LT(models, c.models.size());
        EXPECT_TRUE(satisfies(k == 0 ? under : p.cnf, c.models[models++]))
            << label;
      }
      if (c.answers[k] == 20 && k == 0) {
        ASSERT_LT(refuted, c.failed.size());
        Cnf alone = p.cnf;
        for (int a : c.failed[refuted]) alone.push_back({a});
        int ref = referenceAnswer(writeTempFile(cnfToText(alone, nvars)));
        if (ref > 0) {
          EXPECT_EQ(ref, 20) << label << ": the failed ones refuted";
        }
      }
      if (c.answers[k] == 20) refuted++;
    }
  }
}

TEST(LibraryInstall, LayoutAndACProgramThroughPkgConfig) {
  std::string prefix = installPrefix();
  ASSERT_NE(prefix, "");
  std::string lib = libDir(prefix);
  for (std::string path :
       {prefix + "/include/tarvik/ipasir.h",
        prefix + "/include/tarvik/tarvik.h", lib + "/libtarvik.a",
        lib + "/libtarvik.so",
        lib + "/libtarvik.so." TARVIK_PROJECT_VERSION_MAJOR,
        lib + "/pkgconfig/tarvik.pc", lib + "/cmake/Tarvik/TarvikConfig.cmake",
        lib + "/cmake/Tarvik/TarvikConfigVersion.cmake",
        prefix + "/" TARVIK_PYTHON_DIR "/tarvik/__init__.py",
        prefix + "/" TARVIK_PYTHON_DIR "/tarvik/_location.py"})
    EXPECT_EQ(access(path.c_str(), R_OK), 0) << path;

  if (cCompiler().empty()) GTEST_SKIP() << "no C compiler";
  if (runShell("command -v pkg-config", "/tmp").status != 0)
    GTEST_SKIP() << "no pkg-config";
  std::string dir = makeTempDir();
  std::string pc =
      "PKG_CONFIG_PATH=" + shellQuoted(lib + "/pkgconfig") + " pkg-config";
  RunResult version = runShell(pc + " --modversion tarvik", dir);
  EXPECT_EQ(version.out, TARVIK_PROJECT_VERSION "\n") << version.err;
  // strict C99 with every warning an error: the headers are C
  RunResult build =
      runShell(cCompiler() + " " + kBuildFlags +
                   " -std=c99 -pedantic -Wall -Wextra -Werror $(" + pc +
                   " --cflags tarvik) " +
                   shellQuoted(std::string(TARVIK_SOURCE_DIR) +
                               "/tests/library/client.c") +
                   " -o client $(" + pc + " --libs tarvik) -Wl,-rpath,$(" + pc +
                   " --variable=libdir tarvik)",
               dir);
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  checkClient(dir + "/client", "pkg-config");
}

TEST(LibraryInstall, CMakePackageSharedAndStatic) {
  if (cCompiler().empty()) GTEST_SKIP() << "no C compiler";
  std::string prefix = installPrefix();
  ASSERT_NE(prefix, "");
  std::string dir = makeTempDir();
  RunResult configure = runProgram(
      {TARVIK_CMAKE, "-S",
       std::string(TARVIK_SOURCE_DIR) + "/tests/library/consumer", "-B", dir,
       "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
       "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_C_COMPILER=" + cCompiler(),
       "-DCMAKE_C_FLAGS=" + kBuildFlags},
      "/tmp");
  ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
  RunResult build = runProgram({TARVIK_CMAKE, "--build", dir}, "/tmp");
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  checkClient(dir + "/client_shared", "find_package, shared");
  checkClient(dir + "/client_static", "find_package, static");
  RunResult deps = runShell("ldd " + dir + "/client_static", "/tmp");
  EXPECT_EQ(deps.out.find("libtarvik"), std::string::npos)
      << "the static one needs no libtarvik.so: " << deps.out;
}

TEST(LibraryInstall, PythonModule) {
  if (std::string(TARVIK_PYTHON).empty()) GTEST_SKIP() << "no python3";
  std::string prefix = installPrefix();
  ASSERT_NE(prefix, "");
  RunResult r = runShell(pythonEnv(prefix) + "TARVIK_EXPECT_PREFIX=" +
                             shellQuoted(prefix) + " " + TARVIK_PYTHON + " " +
                             shellQuoted(std::string(TARVIK_SOURCE_DIR) +
                                         "/tests/library/module_test.py"),
                         "/tmp");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("\nOK"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("test_found_where_expected "
                       "(__main__.Module.test_found_where_expected) "
                       "... skipped"),
            std::string::npos)
      << "the module and the library came from the prefix";
}

// The README's section: its ```c and ```python blocks, each followed by a
// ```text block of what it prints.
struct Example {
  std::string code, output;
};

Example readmeExample(const std::string &language) {
  std::string readme = readFile(std::string(TARVIK_SOURCE_DIR) + "/README.md");
  size_t section = readme.find("\n## Using Tarvik from a program\n");
  EXPECT_NE(section, std::string::npos);
  size_t end = readme.find("\n## ", section + 1);
  std::string text = readme.substr(section, end - section);
  std::smatch m;
  std::regex block("```" + language +
                   "\n([\\s\\S]*?)```\n[\\s\\S]*?```text\n([\\s\\S]*?)```");
  EXPECT_TRUE(std::regex_search(text, m, block)) << language;
  return m.empty() ? Example{} : Example{m[1], m[2]};
}

TEST(LibraryInstall, ReadmeExamplesPrintWhatTheReadmeShows) {
  std::string prefix = installPrefix();
  ASSERT_NE(prefix, "");
  std::string dir = makeTempDir();
  Example c = readmeExample("c");
  Example py = readmeExample("python");
  ASSERT_NE(c.code, "");
  ASSERT_NE(py.code, "");
  if (!cCompiler().empty() &&
      runShell("command -v pkg-config", "/tmp").status == 0) {
    std::string pc =
        "PKG_CONFIG_PATH=" + shellQuoted(libDir(prefix) + "/pkgconfig") +
        " pkg-config";
    std::string file = dir + "/example.c";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(c.code.c_str(), f);
    fclose(f);
    RunResult build = runShell(cCompiler() + " " + kBuildFlags +
                                   " -Wall -Wextra -Werror example.c $(" + pc +
                                   " --cflags --libs tarvik) -Wl,-rpath,$(" +
                                   pc + " --variable=libdir tarvik) -o example",
                               dir);
    ASSERT_EQ(build.status, 0) << build.err;
    RunResult run = runProgram({dir + "/example"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.output) << "the C example";
  }
  if (std::string(TARVIK_PYTHON).empty()) GTEST_SKIP() << "no python3";
  std::string file = dir + "/example.py";
  FILE *f = fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  fputs(py.code.c_str(), f);
  fclose(f);
  RunResult run =
      runShell(pythonEnv(prefix) + TARVIK_PYTHON + " example.py", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, py.output) << "the Python example";
}

} // namespace
