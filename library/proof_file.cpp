// Text steps are "l1 l2 ... 0" lines, deletions prefixed by "d "; binary
// steps are the byte 'a' or 'd', each literal l as the unsigned number
// 2|l| + (l < 0) in little-endian groups of 7 bits (the high bit set on all
// but the last), and a 0 byte.
#include "library/proof_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "proof/proof.h"

// Written out when the block holds this many bytes.
static const size_t kBlock = 1 << 16;

bool ProofFile::open(const char *path, bool binary) {
  close();
  error_[0] = 0;
  binary_ = binary;
  try {
    path_ = path;
    block_.reserve(kBlock + 64);
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    fail("cannot be opened");
    return false;
  }
  file_ = fopen(path, binary ? "wb" : "w");
  if (!file_) {
    fail("cannot be opened");
    return false;
  }
  setvbuf(file_, nullptr, _IONBF, 0); // the block is the buffer
  return true;
}

void ProofFile::fail(const char *what) {
  if (failed()) return;
  int e = errno;
  snprintf(error_, sizeof error_, "proof file '%s' %s%s%s", path_.c_str(), what,
           e ? ": " : "", e ? strerror(e) : "");
}

void ProofFile::putLiteral(int lit) {
  char bytes[16];
  int n = dratLiteral(bytes, lit, binary_);
  block_.insert(block_.end(), bytes, bytes + n);
}

void ProofFile::step(char kind, const int *lits, int n) {
  if (!file_ || failed()) return;
  // a step takes at most 2 + 12 bytes a literal: the block then never
  // grows beyond the room open reserved
  if (block_.size() + 2 + 12 * (size_t)n > block_.capacity()) {
    flush();
    if (failed()) return;
    try {
      block_.reserve(2 + 12 * (size_t)n);
    } catch (const std::bad_alloc &) {
      errno = ENOMEM;
      fail("could not be written");
      return;
    }
  }
  if (binary_)
    block_.push_back(kind == 'd' ? 'd' : 'a');
  else if (kind == 'd')
    block_.insert(block_.end(), {'d', ' '});
  for (int k = 0; k < n; k++) putLiteral(lits[k]);
  if (binary_) {
    block_.push_back(0);
  } else {
    block_.insert(block_.end(), {'0', '\n'});
  }
  if (block_.size() >= kBlock) flush();
}

bool ProofFile::flush() {
  if (!file_ || failed()) return !failed();
  errno = 0;
  if (!block_.empty() &&
      fwrite(block_.data(), 1, block_.size(), file_) != block_.size())
    fail("could not be written");
  block_.clear();
  return !failed();
}

bool ProofFile::close() {
  if (!file_) return !failed();
  flush();
  errno = 0;
  if (fclose(file_) != 0) fail("could not be closed");
  file_ = nullptr;
  return !failed();
}

void ProofFile::reset() {
  if (file_) fclose(file_);
  file_ = nullptr;
  error_[0] = 0;
  block_.clear();
}
