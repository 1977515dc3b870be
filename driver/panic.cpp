// panic, the one way a run ends on an internal error, and the checked
// allocator: every block sized from the input is computed in 64 bits and
// refused (with its numbered message) before it could overflow or push the
// process past the memory the machine has available for it.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"

void panic(const char *format, ...) {
  printf("FATAL ERROR: ");
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
  fflush(stdout);
  printf("\n");
  exit(1);
}

static uint64_t allocatedBytes; // all blocks taken so far in this run

uint64_t physicalMemory() {
  static uint64_t phys;
  if (!phys) {
    long pages = sysconf(_SC_PHYS_PAGES), pagesize = sysconf(_SC_PAGESIZE);
    phys = pages > 0 && pagesize > 0 ? (uint64_t)pages * (uint64_t)pagesize
                                     : UINT64_MAX;
  }
  return phys;
}

// A "Name:   N kB" line of /proc/meminfo, in bytes; 0 when it is missing.
static uint64_t meminfoBytes(const char *name) {
  FILE *f = fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  uint64_t bytes = 0;
  size_t n = strlen(name);
  while (fgets(line, sizeof line, f)) {
    unsigned long long kb;
    if (strncmp(line, name, n) == 0 && line[n] == ':' &&
        sscanf(line + n + 1, "%llu", &kb) == 1) {
      bytes = (uint64_t)kb * 1024;
      break;
    }
  }
  fclose(f);
  return bytes;
}

// Bytes the process maps now (the first field of /proc/self/statm, in
// pages); 0 when it does not tell.
static uint64_t mappedBytes() {
  FILE *f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  if (fscanf(f, "%llu", &pages) != 1) pages = 0;
  fclose(f);
  long pagesize = sysconf(_SC_PAGESIZE);
  return pagesize > 0 ? (uint64_t)pages * (uint64_t)pagesize : 0;
}

uint64_t memoryLimit() {
  static uint64_t limit;
  static bool known;
  if (known) return limit;
  known = true;
  uint64_t avail = meminfoBytes("MemAvailable");
  limit = avail ? avail : physicalMemory();
  struct rlimit as;
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    uint64_t cap = (uint64_t)as.rlim_cur, used = mappedBytes();
    cap = cap > used ? cap - used : 0;
    if (cap < limit) limit = cap;
  }
  return limit;
}

void *allocOrPanic(uint64_t count, uint64_t size, int failno) {
  if (size != 0 && count > UINT64_MAX / size)
    panic("Memory Allocation Failure #%d\n", failno);
  uint64_t bytes = count * size, limit = memoryLimit();
  if (bytes > limit || allocatedBytes + bytes > limit)
    panic("Memory Allocation Failure #%d\n", failno);
  void *p = malloc(bytes ? bytes : 1);
  if (!p) panic("Memory Allocation Failure #%d\n", failno);
  // A large block (the bit matrix, the bucket tables, the pool chunks) is
  // touched whole: in 2 MB pages its faults, and its release at exit, cost a
  // fraction of what 4 kB pages do (0.2 s on the largest bench problems,
  // which is what a stop at the time limit waits for).
  if (bytes >= (8u << 20)) {
    uintptr_t from = ((uintptr_t)p + 4095) & ~(uintptr_t)4095;
    uintptr_t to = ((uintptr_t)p + bytes) & ~(uintptr_t)4095;
    madvise((void *)from, to - from, MADV_HUGEPAGE);
  }
  allocatedBytes += bytes;
  return p;
}

void *callocOrPanic(uint64_t count, uint64_t size, int failno) {
  void *p = allocOrPanic(count, size, failno);
  memset(p, 0, count * size);
  return p;
}
