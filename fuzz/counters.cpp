// The coverage counters of the whole binary, for a harness that runs its
// target in a forked child and copies the child's counters back. This file
// is compiled without coverage: in an instrumented file, naming the
// section's bounds clashes with the instrumentation's own references, and
// libFuzzer then never registers the counters.
#include <cstdint>

extern "C" __attribute__((weak)) uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak)) uint8_t __stop___sancov_cntrs[];

void coverageCounters(uint8_t **start, uint8_t **stop) {
  *start = __start___sancov_cntrs;
  *stop = __stop___sancov_cntrs;
}
