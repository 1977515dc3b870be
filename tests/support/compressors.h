// Compressed input for the reader's tests: text compressed by the
// distribution's command-line compressors, so that the reader is tested on
// what those tools write, and finding a program on PATH.
#pragma once

#include <string>
#include <vector>

// Path of the program on PATH, or "".
std::string findOnPath(const std::string &name);

// The compressed formats, each made by its own tool: "gzip", "xz", "lzma"
// (xz --format=lzma), "bzip2", "zstd".
extern const std::vector<std::string> kCompressedFormats;
// data compressed into format by its command-line tool at its fastest level
// (bzip2's then cuts blocks of 100 kB); fails the test and returns "" when
// the tool is missing or fails.
std::string compressWith(const std::string &format, const std::string &data);
