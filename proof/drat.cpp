// The proof file and the DRAT encoding of its steps, text or binary: where
// the proof goes (a file, or standard output beside the solver's lines), one
// buffer in front of it, and the end of the run's proof. The steps are
// handed over whole, in the file's variable numbers; which steps a proof
// holds is its sink's business (proof/lemmas.cpp for the DPL search).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/base.h"
#include "proof/proof.h"

static int proofFd = -1;
// The proof goes to standard output, between the solver's own lines: each
// lemma is handed to stdout's buffer whole, so the lines never mix.
static bool proofShared = false;
static const char *proofPath = nullptr;
static bool proofCreated = false; // the file did not exist before the run
static bool proofBinary = false;
static int writeErrno = 0; // first failing write's errno; 0 while none failed
static bool finished = false;

// The writer: one fixed buffer, flushed when a lemma might not fit.
static const int kBufSize = 1 << 16;
static const int kLitRoom = 16; // bytes one literal can take in either format
static char buf[kBufSize];
static int bufLen = 0;

static void flushBuf() {
  if (proofShared) {
    if (bufLen && !writeErrno &&
        fwrite(buf, 1, (size_t)bufLen, stdout) != (size_t)bufLen)
      writeErrno = errno ? errno : EIO;
    bufLen = 0;
    return;
  }
  int off = 0;
  while (off < bufLen && !writeErrno) {
    ssize_t w = write(proofFd, buf + off, (size_t)(bufLen - off));
    if (w < 0) {
      if (errno == EINTR) continue;
      writeErrno = errno;
    } else {
      off += (int)w;
    }
  }
  bufLen = 0;
}

static inline void roomFor(int bytes) {
  if (bufLen + bytes > kBufSize) flushBuf();
}

// One literal of the file's numbering (its DIMACS number d).
static inline void putDimacs(int d) {
  assert(d != 0);
  roomFor(kLitRoom);
  bufLen += dratLiteral(buf + bufLen, d, proofBinary);
}

void proofStep(char kind, const int *lits, int n) {
  assert((kind == 'a' || kind == 'd') && n >= 0);
  if (writeErrno) return;
  if (proofBinary) {
    roomFor(1);
    buf[bufLen++] = kind;
  } else if (kind == 'd') {
    roomFor(2);
    buf[bufLen++] = 'd';
    buf[bufLen++] = ' ';
  }
  for (int k = 0; k < n; k++) putDimacs(lits[k]);
  roomFor(2);
  if (proofBinary) {
    buf[bufLen++] = 0;
  } else {
    buf[bufLen++] = '0';
    buf[bufLen++] = '\n';
  }
  if (proofShared) flushBuf();
}

// A run that ends another way (a model, a time-out, a stop) leaves the
// lemmas written so far; a failed write still makes it exit 1.
static void proofAtExit() {
  if (finished || proofFd < 0) return;
  flushBuf();
  if (!proofShared) close(proofFd);
  if (writeErrno) {
    fprintf(stderr, "tarvik: writing the proof to %s failed: %s\n", proofPath,
            strerror(writeErrno));
    fflush(stdout);
    _exit(1);
  }
}

static bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "-" and /dev/stdout name standard output; so does any path to the file
// (or pipe, or terminal) that standard output already writes, where a
// second opening would write over the lines before it. The proof then
// shares the stream with the solver's lines, which all begin with "c ",
// "s " or "v " (checkers skip them): so only as text, and not beside the
// unprefixed lines of -d and -pcr. A file is not emptied here: the problem's
// input is opened after this, and proofTakeFile checks that they differ.
bool proofOpen(const char *path, bool binary) {
  bool toStdout = strcmp(path, "-") == 0 || strcmp(path, "/dev/stdout") == 0;
  int fd = -1;
  if (!toStdout) {
    fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      proofCreated = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = open(path, O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      fprintf(stderr, "tarvik: cannot open the proof file %s: %s\n", path,
              strerror(errno));
      return false;
    }
    struct stat st, out;
    if (fstat(fd, &st) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
        sameFile(st, out) &&
        (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
         isatty(fd))) {
      close(fd);
      fd = -1;
      toStdout = true;
    }
  }
  if (toStdout && (binary || DPL_debug || pcr)) {
    fprintf(stderr,
            "tarvik: a proof on standard output is written as text between "
            "the solver's lines: %s does not combine with it\n",
            binary      ? "--proof-format=binary"
            : DPL_debug ? "-d"
                        : "-pcr");
    return false;
  }
  // The first line tells a checker that looks at the first bytes (drat-trim)
  // that the stream is text.
  if (toStdout)
    printf("c DRAT proof on standard output, between the solver's lines\n");
  proofShared = toStdout;
  proofFd = toStdout ? STDOUT_FILENO : fd;
  proofPath = toStdout ? "standard output" : path;
  proofBinary = binary;
  PROOF = 1;
  atexit(proofAtExit);
  return true;
}

void proofAbandon() {
  if (!PROOF) return;
  if (!proofShared) {
    close(proofFd);
    if (proofCreated) unlink(proofPath);
  }
  proofFd = -1;
  PROOF = 0;
}

bool proofTakeFile() {
  struct stat st;
  if (!PROOF || proofShared || fstat(proofFd, &st) != 0) return true;
  dev_t inDev;
  ino_t inIno;
  if (inputFileId(&inDev, &inIno) && st.st_dev == inDev && st.st_ino == inIno)
    fprintf(stderr,
            "tarvik: the proof file %s is the problem file; it is not "
            "written over\n",
            proofPath);
  else if (S_ISREG(st.st_mode) && ftruncate(proofFd, 0) != 0)
    fprintf(stderr, "tarvik: cannot empty the proof file %s: %s\n", proofPath,
            strerror(errno));
  else
    return true;
  close(proofFd);
  proofFd = -1;
  PROOF = 0;
  return false;
}

bool proofFinish(bool refuted) {
  if (!PROOF) return true;
  if (refuted) proofStep('a', nullptr, 0); // the empty clause
  flushBuf();
  finished = true;
  PROOF = 0;
  if (!proofShared && close(proofFd) != 0 && !writeErrno) writeErrno = errno;
  proofFd = -1;
  if (!writeErrno) return true;
  fprintf(stderr, "tarvik: writing the proof to %s failed: %s\n", proofPath,
          strerror(writeErrno));
  return false;
}
