// Shared pieces of the libFuzzer harnesses: the input goes to an in-memory
// file (memfd) whose /proc path the reader opens like any file, and a cheap
// look at the parameter line gives the declared variable count, by which a
// harness skips inputs too large for it. The reader sizes its renumbering
// tables from the variables the clauses use, not from the declared count;
// the one allocation that still follows the declaration is the literal marks
// that remove duplicates from a clause longer than the reader's scan limit
// (two bytes per declared variable). The run harness also keeps its searches
// tiny by the declared count.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct MemFile {
  int fd;
  char path[64];
};

static inline void memFileOpen(MemFile *m, const char *name) {
  m->fd = memfd_create(name, 0);
  if (m->fd < 0) {
    perror("memfd_create");
    abort();
  }
  snprintf(m->path, sizeof m->path, "/proc/self/fd/%d", m->fd);
}

// Replaces the file's contents by data[0 .. size).
static inline void memFileWrite(MemFile *m, const uint8_t *data, size_t size) {
  if (ftruncate(m->fd, 0) != 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(m->fd, data + done, size - done, (off_t)done);
    if (n <= 0) abort();
    done += (size_t)n;
  }
}

// The variable count of the first line that starts with 'p', read as the
// reader reads it (a word, then the number); -1 when there is none.
static inline long declaredVars(const uint8_t *data, size_t size) {
  size_t i = 0;
  while (i < size) {
    if (data[i] == 'p') {
      i++;
      auto blank = [](uint8_t c) {
        return c == ' ' || (c >= '\t' && c <= '\r');
      };
      while (i < size && blank(data[i])) i++;
      while (i < size && !blank(data[i])) i++; // the word
      while (i < size && blank(data[i])) i++;
      if (i < size && (data[i] == '+' || data[i] == '-')) i++;
      long v = 0;
      bool any = false;
      while (i < size && data[i] >= '0' && data[i] <= '9' && v < (1L << 40)) {
        v = v * 10 + (data[i++] - '0');
        any = true;
      }
      return any ? v : -1;
    }
    while (i < size && data[i] != '\n') i++;
    i++;
  }
  return -1;
}
