// The proof file of --proof, for the proof writers of both engines: its
// opening and closing with their messages, the encodings of a step's
// literals (text and binary), and the write of a buffer of them.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/driver.h"

int dratLiteral(char *out, int d, bool binary) {
  int n = 0;
  if (binary) {
    uint32_t u = d < 0 ? 2u * (uint32_t)(-d) + 1 : 2u * (uint32_t)d;
    while (u > 127) {
      out[n++] = (char)(0x80 | (u & 127));
      u >>= 7;
    }
    out[n++] = (char)u;
    return n;
  }
  char tmp[12];
  int k = 0;
  uint32_t u = d < 0 ? (uint32_t)(-d) : (uint32_t)d;
  do {
    tmp[k++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (d < 0) out[n++] = '-';
  while (k) out[n++] = tmp[--k];
  out[n++] = ' ';
  return n;
}

int writeAll(int fd, const char *buf, size_t n) {
  size_t off = 0;
  while (off < n) {
    ssize_t w = write(fd, buf + off, n - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    off += (size_t)w;
  }
  return 0;
}

int dratOpen(const char *path) {
  // standard output shares its file position with the report (a reopened
  // /dev/stdout would write over it when it is a file)
  int fd = strcmp(path, "/dev/stdout") == 0
               ? dup(STDOUT_FILENO)
               : open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0)
    fprintf(stderr, "tarvik: cannot open the proof file %s: %s\n", path,
            strerror(errno));
  return fd;
}

bool dratClose(int fd, const char *path, int writeErrno) {
  if (close(fd) != 0 && !writeErrno) writeErrno = errno;
  if (!writeErrno) return true;
  fprintf(stderr, "tarvik: writing the proof to %s failed: %s\n", path,
          strerror(writeErrno));
  return false;
}
