// The DRAT proof file of one libtarvik solver: the engine's steps are
// encoded into a block in memory (text, or the binary format) and written
// out a block at a time. The first failure (of the opening or of a write)
// is kept with its cause; after it nothing more is written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class ProofFile {
public:
  ProofFile() = default;
  ~ProofFile() { close(); }
  ProofFile(const ProofFile &) = delete;
  ProofFile &operator=(const ProofFile &) = delete;

  // Creates or truncates the file; false (see error) when it cannot.
  bool open(const char *path, bool binary);
  bool isOpen() const { return file_ != nullptr; }
  // A lemma (kind 'a') or deletion ('d') of the clause lits[0 .. n-1].
  void step(char kind, const int *lits, int n);
  // Writes what is held; false once any write has failed.
  bool flush();
  // Flushes and closes; false when a write or the closing failed.
  bool close();
  // Back to no file and no failure (a failed opening is forgotten).
  void reset();
  bool failed() const { return error_[0] != 0; }
  const char *error() const { return error_; }

private:
  void fail(const char *what);
  void putLiteral(int lit);

  FILE *file_ = nullptr;
  bool binary_ = false;
  std::string path_;
  char error_[512] = ""; // set without allocating: a failure may be one
  std::vector<char> block_;
};
