// panic, the one way a run ends on an internal error, and the checked
// allocator: every block sized from the input is computed in 64 bits and
// refused (with its numbered message) before it could overflow or push the
// process past the machine's physical memory.
#include <sys/mman.h>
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

void *allocOrPanic(uint64_t count, uint64_t size, int failno) {
  if (size != 0 && count > UINT64_MAX / size)
    panic("Memory Allocation Failure #%d\n", failno);
  uint64_t bytes = count * size;
  if (bytes > physicalMemory() || allocatedBytes + bytes > physicalMemory())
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
