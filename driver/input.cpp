// The problem's bytes: from a named file or, for the name "-", from standard
// input; gzip, xz, lzma, bzip2 and zstd data are told by their first bytes
// (never by the name) and decompressed while they are read. Compressed bytes
// pass through one fixed buffer and the text goes straight into the reader's
// chunk, so no size claimed by a header is ever allocated here. A truncated
// or corrupt stream is a failure with its reason, never an early end of text;
// a file that cannot be opened or read also gets the system's reason.
// The input is opened once and read front to back, so a pipe, a FIFO or a
// terminal reads as a file does. Such an input may stall; the wait for its
// bytes ends at a stop request (the stop signals restart reads, never a
// poll), which the reader then ends the run on. One input is open at a time.
#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#ifdef TARVIK_HAVE_ZSTD
#include <zstd.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driver/driver.h"

const char STDIN_NAME[] = "<stdin>";

enum InputFormat { PLAIN, GZIP, XZ, LZMA, BZIP2, ZSTD };
static const char *const kFormatName[] = {"plain", "gzip",  "xz",
                                          "lzma",  "bzip2", "zstd"};

static int inFd = -1;
static bool inIsStdin;
static bool inCanStall; // not a regular file: reads wait for their bytes
static struct stat inStat;
static InputFormat inFormat;
static bool inFailed;   // the input failed; no more bytes come
static char inWhy[160]; // why the open, a read or the decoder failed; or ""
static bool inDone;     // a compressed input decoded to its clean end
static bool inStopped;  // a stop request ended a wait for bytes

// Compressed bytes read ahead of the decoder; a plain input keeps here only
// the few bytes peeked to tell its format.
static constexpr size_t kRawChunk = 1 << 18;
static unsigned char raw[kRawChunk];
static size_t rawEnd;  // raw[0 .. rawEnd) were read
static size_t rawPeek; // the plain form: raw[rawPeek .. rawEnd) still unread
static bool rawEof;    // the file has no more bytes (or failed to give them)

static z_stream gz;
static lzma_stream xz = LZMA_STREAM_INIT;
static bz_stream bz;
#ifdef TARVIK_HAVE_ZSTD
static ZSTD_DStream *zd;
static ZSTD_inBuffer zin;
#endif
static bool memberDone; // gzip, bzip2, zstd: the last member ended cleanly

__attribute__((format(printf, 1, 2))) static void failInput(const char *fmt,
                                                            ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(inWhy, sizeof inWhy, fmt, ap);
  va_end(ap);
  inFailed = true;
}

// Waits until the input has bytes (or its end) to read; false when a stop
// request came first. The stop signals are blocked but for the poll itself,
// so that one arriving between the test of the flag and the wait ends the
// wait instead of being missed.
static bool waitForBytes() {
  sigset_t stops, before;
  stopSignalSet(&stops);
  sigprocmask(SIG_BLOCK, &stops, &before);
  bool ready = false;
  while (!ready && !STOP_REQUESTED) {
    struct pollfd p = {inFd, POLLIN, 0};
    int r = ppoll(&p, 1, nullptr, &before);
    ready = r > 0 || (r < 0 && errno != EINTR); // the read tells what it was
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return ready;
}

// One read of up to cap bytes: the count, 0 at the end of the input, -1 when
// it failed (its reason kept) or a stop request ended the wait (inStopped).
static ssize_t readSome(unsigned char *dst, size_t cap) {
  for (;;) {
    if (inCanStall && !waitForBytes()) {
      inStopped = inFailed = true;
      return -1;
    }
    ssize_t n = read(inFd, dst, cap);
    if (n >= 0) return n;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    failInput("read error (%s)", strerror(errno));
    return -1;
  }
}

// The next chunk of compressed bytes into raw; false at the end of the file.
static bool refillRaw() {
  if (rawEof) return false;
  ssize_t n = readSome(raw, kRawChunk);
  rawEnd = n > 0 ? (size_t)n : 0;
  if (rawEnd == 0) rawEof = true;
  return rawEnd != 0;
}

// Decoders may keep a dictionary or window as large as their header asks
// for; half of physical memory is the most any of them is given.
static uint64_t decoderMemoryLimit() {
  uint64_t phys = physicalMemory();
  if (phys == UINT64_MAX) return (uint64_t)1 << 31;
  return phys / 2;
}

// -------------------------------------------------------------- formats
// The magic bytes of each format. A .lzma file has none: it starts with its
// coder properties (lc/lp/pb, below 225), a dictionary size of 2^n or
// 2^n + 2^(n-1) bytes (or all ones), and an uncompressed size that is unknown
// (all ones) or below 256 GiB: NUL or 0xFF bytes that no DIMACS text holds.
static constexpr size_t kPeek = 13;

static bool isLzmaHeader(const unsigned char *h, size_t n) {
  if (n < 13 || h[0] >= 9 * 5 * 5) return false;
  uint32_t dict = (uint32_t)h[1] | (uint32_t)h[2] << 8 | (uint32_t)h[3] << 16 |
                  (uint32_t)h[4] << 24;
  if (dict != UINT32_MAX) {
    uint32_t low = dict & (0u - dict); // lowest set bit
    if (dict < 4096 || (dict != low && dict != low * 3)) return false;
  }
  bool unknown = true;
  for (int i = 5; i < 13; i++) unknown = unknown && h[i] == 0xFF;
  return unknown || (h[12] == 0 && h[11] == 0 && h[10] == 0 && h[9] < 0x40);
}

static InputFormat detectFormat(const unsigned char *h, size_t n) {
  static const unsigned char xzMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0};
  static const unsigned char bzBlock[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  static const unsigned char bzEnd[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
  if (n >= 2 && h[0] == 0x1F && h[1] == 0x8B) return GZIP;
  if (n >= 6 && memcmp(h, xzMagic, 6) == 0) return XZ;
  if (n >= 10 && h[0] == 'B' && h[1] == 'Z' && h[2] == 'h' && h[3] >= '1' &&
      h[3] <= '9' &&
      (memcmp(h + 4, bzBlock, 6) == 0 || memcmp(h + 4, bzEnd, 6) == 0))
    return BZIP2;
  // a zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F)
  if (n >= 4 && h[0] == 0x28 && h[1] == 0xB5 && h[2] == 0x2F && h[3] == 0xFD)
    return ZSTD;
  if (n >= 4 && (h[0] & 0xF0) == 0x50 && h[1] == 0x2A && h[2] == 0x4D &&
      h[3] == 0x18)
    return ZSTD;
  if (isLzmaHeader(h, n)) return LZMA;
  return PLAIN;
}

static bool startDecoder() {
  uint64_t limit = decoderMemoryLimit();
  memberDone = false;
  switch (inFormat) {
  case PLAIN:
    return true;
  case GZIP:
    memset(&gz, 0, sizeof gz);
    if (inflateInit2(&gz, 16 + MAX_WBITS) != Z_OK) break;
    gz.next_in = raw;
    gz.avail_in = (uInt)rawEnd;
    return true;
  case XZ:
  case LZMA: {
    xz = LZMA_STREAM_INIT;
    lzma_ret r = inFormat == XZ
                     ? lzma_stream_decoder(&xz, limit, LZMA_CONCATENATED)
                     : lzma_alone_decoder(&xz, limit);
    if (r != LZMA_OK) break;
    xz.next_in = raw;
    xz.avail_in = rawEnd;
    return true;
  }
  case BZIP2:
    memset(&bz, 0, sizeof bz);
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) break;
    bz.next_in = (char *)raw;
    bz.avail_in = (unsigned)rawEnd;
    return true;
  case ZSTD: {
#ifndef TARVIK_HAVE_ZSTD
    failInput(
        "zstd data, which this build cannot decode (built without libzstd)");
    return false;
#else
    zd = ZSTD_createDStream();
    if (!zd) break;
    int windowLog = 27; // the library's default limit, raised up to 2^31
    while (windowLog < 31 && ((uint64_t)2 << windowLog) <= limit) windowLog++;
    ZSTD_DCtx_setParameter(zd, ZSTD_d_windowLogMax, windowLog);
    zin = {raw, rawEnd, 0};
    return true;
#endif
  }
  }
  failInput("cannot set up the %s decoder (out of memory)",
            kFormatName[inFormat]);
  return false;
}

static void endDecoder() {
  switch (inFormat) {
  case PLAIN:
    break;
  case GZIP:
    inflateEnd(&gz);
    break;
  case XZ:
  case LZMA:
    lzma_end(&xz);
    break;
  case BZIP2:
    BZ2_bzDecompressEnd(&bz);
    break;
  case ZSTD:
#ifdef TARVIK_HAVE_ZSTD
    ZSTD_freeDStream(zd);
    zd = nullptr;
#endif
    break;
  }
}

// ------------------------------------------------------------- decoders
// Each fills dst[0 .. cap) as far as it can and returns the count. When the
// file ends they give the decoder one more call without input: it may still
// hold output; if it neither gives any nor reaches a stream's end, the data
// was cut short.

static size_t fillPlain(unsigned char *dst, size_t cap) {
  if (rawPeek < rawEnd) {
    size_t n = rawEnd - rawPeek < cap ? rawEnd - rawPeek : cap;
    memcpy(dst, raw + rawPeek, n);
    rawPeek += n;
    return n;
  }
  ssize_t n = readSome(dst, cap);
  return n > 0 ? (size_t)n : 0;
}

// Members follow one another (as concatenated .gz files do); anything after
// the last member that is not another member is corrupt data.
static size_t fillGzip(unsigned char *dst, size_t cap) {
  gz.next_out = dst;
  gz.avail_out = (uInt)cap;
  while (gz.avail_out > 0 && !inFailed) {
    if (gz.avail_in == 0 && refillRaw()) {
      gz.next_in = raw;
      gz.avail_in = (uInt)rawEnd;
    }
    if (inFailed) break;
    if (memberDone) {
      if (gz.avail_in == 0) {
        inDone = !inFailed;
        break;
      }
      inflateReset(&gz); // another member follows
      memberDone = false;
    }
    int r = inflate(&gz, Z_NO_FLUSH);
    if (r == Z_STREAM_END)
      memberDone = true;
    else if (r == Z_BUF_ERROR && gz.avail_in == 0 && rawEof)
      failInput("truncated gzip data");
    else if (r == Z_MEM_ERROR)
      failInput("out of memory decoding gzip data");
    else if (r != Z_OK && r != Z_BUF_ERROR)
      failInput("corrupt gzip data (%s)", gz.msg ? gz.msg : "bad stream");
  }
  return cap - gz.avail_out;
}

static void failLzma(lzma_ret r, const char *fmt) {
  if (r == LZMA_MEM_ERROR)
    failInput("out of memory decoding %s data", fmt);
  else if (r == LZMA_MEMLIMIT_ERROR)
    failInput("%s data needs more memory than half of this machine's", fmt);
  else if (r == LZMA_OPTIONS_ERROR)
    failInput("%s data uses options this decoder does not support", fmt);
  else if (r == LZMA_FORMAT_ERROR)
    failInput("corrupt %s data (bad header)", fmt);
  else
    failInput("corrupt %s data", fmt);
}

// An .xz file may hold concatenated streams and padding; an .lzma file holds
// one stream, and bytes after it are corrupt data.
static size_t fillLzma(unsigned char *dst, size_t cap) {
  const char *fmt = kFormatName[inFormat];
  xz.next_out = dst;
  xz.avail_out = cap;
  while (xz.avail_out > 0 && !inFailed && !inDone) {
    if (xz.avail_in == 0 && refillRaw()) {
      xz.next_in = raw;
      xz.avail_in = rawEnd;
    }
    if (inFailed) break;
    lzma_action action = xz.avail_in == 0 && rawEof ? LZMA_FINISH : LZMA_RUN;
    lzma_ret r = lzma_code(&xz, action);
    if (r == LZMA_STREAM_END) {
      if (xz.avail_in > 0 || refillRaw())
        failInput("corrupt %s data (bytes after the end of the stream)", fmt);
      else
        inDone = !inFailed;
    } else if (r == LZMA_BUF_ERROR) {
      failInput("truncated %s data", fmt);
    } else if (r != LZMA_OK) {
      failLzma(r, fmt);
    }
  }
  return cap - xz.avail_out;
}

// A .bz2 file may hold several streams (as parallel compressors write).
static size_t fillBzip2(unsigned char *dst, size_t cap) {
  bz.next_out = (char *)dst;
  bz.avail_out = (unsigned)cap;
  while (bz.avail_out > 0 && !inFailed) {
    if (bz.avail_in == 0 && refillRaw()) {
      bz.next_in = (char *)raw;
      bz.avail_in = (unsigned)rawEnd;
    }
    if (inFailed) break;
    if (memberDone) {
      if (bz.avail_in == 0) {
        inDone = !inFailed;
        break;
      }
      BZ2_bzDecompressEnd(&bz); // another stream follows
      bz_stream keep = bz;
      memset(&bz, 0, sizeof bz);
      if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
        failInput("out of memory decoding bzip2 data");
        break;
      }
      bz.next_in = keep.next_in;
      bz.avail_in = keep.avail_in;
      bz.next_out = keep.next_out;
      bz.avail_out = keep.avail_out;
      memberDone = false;
    }
    unsigned before = bz.avail_out;
    int r = BZ2_bzDecompress(&bz);
    if (r == BZ_STREAM_END)
      memberDone = true;
    else if (r == BZ_MEM_ERROR)
      failInput("out of memory decoding bzip2 data");
    else if (r != BZ_OK)
      failInput("corrupt bzip2 data");
    else if (bz.avail_in == 0 && rawEof && bz.avail_out == before)
      failInput("truncated bzip2 data");
  }
  return cap - bz.avail_out;
}

// Frames follow one another; the library starts the next frame by itself.
#ifdef TARVIK_HAVE_ZSTD
static size_t fillZstd(unsigned char *dst, size_t cap) {
  ZSTD_outBuffer out = {dst, cap, 0};
  while (out.pos < out.size && !inFailed) {
    if (zin.pos == zin.size && refillRaw()) zin = {raw, rawEnd, 0};
    if (inFailed) break;
    if (zin.pos == zin.size && memberDone) {
      inDone = !inFailed;
      break;
    }
    size_t before = out.pos;
    size_t r = ZSTD_decompressStream(zd, &out, &zin);
    if (ZSTD_isError(r))
      failInput("corrupt zstd data (%s)", ZSTD_getErrorName(r));
    else
      memberDone = r == 0;
    if (!inFailed && !memberDone && zin.pos == zin.size && rawEof &&
        out.pos == before)
      failInput("truncated zstd data");
  }
  return out.pos;
}
#endif

// ------------------------------------------------------------ interface

// A named file is opened without blocking: a FIFO that has no writer yet
// would otherwise hold the open itself, where no stop request is seen. Its
// reads then wait for bytes in readSome like those of any input that can
// stall. Standard input keeps its flags (they are shared with whoever else
// holds it).
bool openInput(const char *name) {
  inIsStdin = strcmp(name, "-") == 0;
  inFailed = inDone = rawEof = inStopped = false;
  inWhy[0] = 0;
  inFd = inIsStdin ? STDIN_FILENO
                   : open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  int err = inFd < 0 ? errno : 0;
  if (inFd >= 0 && fstat(inFd, &inStat) != 0)
    err = errno;
  else if (inFd >= 0 && !inIsStdin && S_ISDIR(inStat.st_mode))
    err = EISDIR; // a directory opens for reading; only its reads would fail
  if (inFd >= 0 && err) {
    if (!inIsStdin) close(inFd);
    inFd = -1;
  }
  if (inFd < 0) {
    snprintf(inWhy, sizeof inWhy, "%s", strerror(err ? err : ENOENT));
    return false;
  }
  inCanStall = !S_ISREG(inStat.st_mode);
  // Standard input cannot be rewound, so the format is told from bytes kept
  // for whoever reads next: the plain path or the decoder.
  rawEnd = rawPeek = 0;
  while (rawEnd < kPeek) {
    ssize_t n = readSome(raw + rawEnd, kPeek - rawEnd);
    if (n <= 0) break;
    rawEnd += (size_t)n;
  }
  inFormat = detectFormat(raw, rawEnd);
  if (inFailed) return true;
  if (inFormat != PLAIN && rawEnd == kPeek) {
    ssize_t n = readSome(raw + kPeek, kRawChunk - kPeek);
    if (n > 0) rawEnd += (size_t)n;
    if (inFailed) return true;
  }
  startDecoder();
  return true;
}

size_t readInput(unsigned char *dst, size_t cap, bool *failed) {
  size_t n = 0;
  if (!inFailed && !inDone) {
    switch (inFormat) {
    case PLAIN:
      n = fillPlain(dst, cap);
      break;
    case GZIP:
      n = fillGzip(dst, cap);
      break;
    case XZ:
    case LZMA:
      n = fillLzma(dst, cap);
      break;
    case BZIP2:
      n = fillBzip2(dst, cap);
      break;
    case ZSTD:
#ifdef TARVIK_HAVE_ZSTD
      n = fillZstd(dst, cap);
#endif
      break;
    }
  }
  if (inFailed) *failed = true;
  return n;
}

bool inputCheckedAtEnd() { return inFormat != PLAIN; }

const char *inputError() { return inWhy; }

bool inputStopped() { return inStopped; }

bool inputFileId(dev_t *dev, ino_t *ino) {
  if (inFd < 0 || !S_ISREG(inStat.st_mode)) return false;
  *dev = inStat.st_dev;
  *ino = inStat.st_ino;
  return true;
}

void closeInput() {
  if (inFd < 0) return;
  endDecoder();
  if (!inIsStdin) close(inFd);
  inFd = -1;
}
