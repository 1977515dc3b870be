// --progress[=SECONDS]: a "c Progress:" line every so many processor
// seconds of a search, so that a user of a long run sees it move. A timer
// only raises PROGRESS_DUE; the search prints the line at its next level, so
// no figure is ever read while it changes. Without the option nothing here
// runs and the output is as it always was.
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "driver/driver.h"

volatile sig_atomic_t PROGRESS_DUE = 0;

// The meter's whole state: its interval and what the last line showed, so
// that each line gives the rate since the one before.
static struct {
  double interval = 0; // processor seconds between lines; 0: off
  bool printed = false;
  long branches = 0; // at the last line
  double time = 0;   // processor seconds at the last line
} meter;

static const double kDefaultInterval = 5;

bool progressOption(const char *value) {
  if (!value) {
    meter.interval = kDefaultInterval;
    return true;
  }
  char *end;
  double s = strtod(value, &end);
  if (end == value || *end != 0 || !std::isfinite(s) || !(s > 0)) {
    fprintf(stderr,
            "tarvik: --progress needs a positive number of seconds, not "
            "'%s'\n",
            value);
    return false;
  }
  meter.interval = s;
  return true;
}

static void onProgressTimer(int) { PROGRESS_DUE = 1; }

// Lines at every multiple of the interval on the process's processor clock,
// the limit's clock.
bool startProgress() {
  if (!(meter.interval > 0)) return true;
  return processTimer(SIGVTALRM, onProgressTimer, meter.interval, true);
}

void printProgress(int level) {
  PROGRESS_DUE = 0;
  double now = GetInternalRunTime();
  if (!meter.printed) { // the first line: the rate since the search began
    meter.printed = true;
    meter.time = init_cpu_time;
  }
  double span = now - meter.time;
  double rate = span > 0 ? (double)(this_num_DPL - meter.branches) / span : 0;
  printf("c Progress: %.1fs cpu, %ld branches, %.0f branches/s, depth %d\n",
         now, this_num_DPL, rate, level);
  flushOutput();
  meter.branches = this_num_DPL;
  meter.time = now;
}
