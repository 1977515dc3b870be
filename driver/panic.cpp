// panic, the one way a run ends on an internal error, and the checked
// allocator: every block sized from the input is computed in 64 bits and
// refused (with its numbered message) before it could overflow or push the
// process past the machine's physical memory.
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
  allocatedBytes += bytes;
  return p;
}

void *callocOrPanic(uint64_t count, uint64_t size, int failno) {
  void *p = allocOrPanic(count, size, failno);
  memset(p, 0, count * size);
  return p;
}
