// Test support for the input layer: running a program with a file as its
// standard input, and compressing text with the distribution's command-line
// compressors, so that the reader is tested on what those tools write.
#pragma once

#include <string>
#include <vector>

#include "support/support.h"

// Runs argv (argv[0] is the path) in cwd with standard input read from
// inputPath, as runProgram does with /dev/null.
RunResult runProgramWithInput(const std::vector<std::string> &argv,
                              const std::string &cwd,
                              const std::string &inputPath,
                              double timeoutSeconds = 120);
// Runs the built tarvik binary with args in cwd, standard input from
// inputPath.
RunResult runTarvikWithInput(const std::vector<std::string> &args,
                             const std::string &cwd,
                             const std::string &inputPath);

// Path of the program on PATH, or "".
std::string findOnPath(const std::string &name);

// The compressed formats, each made by its own tool: "gzip", "xz", "lzma"
// (xz --format=lzma), "bzip2", "zstd".
extern const std::vector<std::string> kCompressedFormats;
// data compressed into format by its command-line tool at its fastest level
// (bzip2's then cuts blocks of 100 kB); fails the test and returns "" when
// the tool is missing or fails.
std::string compressWith(const std::string &format, const std::string &data);
