// The search's own stack: the mapping DPL(1) runs on and the two contexts
// that switch to it and back.
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "driver/base.h"
#include "search/search.h"

// AddressSanitizer must be told about the switch to the search's own stack.
// g++ says it is on through __SANITIZE_ADDRESS__, clang through
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_FIBER_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVIK_FIBER_ANNOTATIONS 1
#endif
#endif
#ifdef TARVIK_FIBER_ANNOTATIONS
#include <sanitizer/common_interface_defs.h>
#endif

// The recursion is as deep as the number of active variables, far beyond
// what the process stack may hold, so DPL(1) runs on a stack of its own:
// one generous frame per level plus room for the work of the deepest level,
// reserved lazily (MAP_NORESERVE) above a guard page.
static const uint64_t STACKPERLEVEL = 1024; // bytes; a DPL frame takes < 200
static const uint64_t STACKSLACK = 16ull << 20; // below the deepest level

static ucontext_t driverContext, searchContext;
static int searchResult;
#ifdef TARVIK_FIBER_ANNOTATIONS
static const void *driverStackBottom;
static size_t driverStackSize;
#endif

static void searchEntry() {
#ifdef TARVIK_FIBER_ANNOTATIONS
  __sanitizer_finish_switch_fiber(nullptr, &driverStackBottom,
                                  &driverStackSize);
#endif
  searchResult = DPL(1);
#ifdef TARVIK_FIBER_ANNOTATIONS
  __sanitizer_start_switch_fiber(nullptr, driverStackBottom, driverStackSize);
#endif
  swapcontext(&searchContext, &driverContext);
}

int runDPL() {
  uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  uint64_t levels = (uint64_t)(NACTIVELITS / 2) + 2;
  uint64_t size = levels * STACKPERLEVEL + STACKSLACK;
  size = (size + page - 1) / page * page;
  void *base = mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) panic("Memory Allocation Failure #32\n");
  if (mprotect(base, page, PROT_NONE) != 0)
    panic("Memory Allocation Failure #32\n");
  char *stack = (char *)base + page;

  getcontext(&searchContext);
  searchContext.uc_stack.ss_sp = stack;
  searchContext.uc_stack.ss_size = size;
  searchContext.uc_link = &driverContext;
  makecontext(&searchContext, searchEntry, 0);
#ifdef TARVIK_FIBER_ANNOTATIONS
  void *fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, stack, size);
#endif
  swapcontext(&driverContext, &searchContext);
#ifdef TARVIK_FIBER_ANNOTATIONS
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  munmap(base, size + page);
  return searchResult;
}
