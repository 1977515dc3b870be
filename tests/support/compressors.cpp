// Compressed input and finding programs; see compressors.h.
#include "support/compressors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/child_run.h"
#include "support/support.h"

// Finds the command-line compressors and runs them on test data. compressWith maps a format to its
// tool, looks the tool up with findOnPath, writes the data to a temporary file and has runProgram
// feed that file to the tool's standard input; the compressed bytes are what arrives on standard
// output.
std::string findOnPath(const std::string &name) {
  const char *path = getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    size_t at = dirs.find(':', from);
    if (at == std::string::npos) at = dirs.size();
    std::string candidate = dirs.substr(from, at - from) + "/" + name;
    // An empty entry is skipped rather than taken as the current directory: "/bin::/usr/bin" gives
    // two candidates. The first match wins, as in a shell.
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
  RunResult r = runProgram(argv, makeTempDir(), 120, plain);
  EXPECT_EQ(r.status, 0) << tool << ": " << r.err;
  return r.status == 0 ? r.out : "";
}
