// Stopping a run from outside the search: the processor-time limit and the
// signals that ask for a stop. Both only set STOP_REQUESTED; the reader, the
// set-up loops, the propagation loops and every search level look at that
// flag and end the run on the time-out path. One request may arrive twice
// (a harness signals the process and then its group, microseconds apart), so
// a second stop signal ends the process at once only when it comes a second
// or more after the first.
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "driver/driver.h"

volatile sig_atomic_t STOP_REQUESTED = 0;
volatile sig_atomic_t stopSignal = 0;

// The timer's own signal, so that a user's SIGALRM stays a stop signal of
// its own (and says so in its line).
static const int kTimerSignal = SIGPROF;

static void onTimer(int) { STOP_REQUESTED = 1; }

static const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU, SIGALRM};

void stopSignalSet(sigset_t *set) {
  sigemptyset(set);
  for (int sig : kStopSignals) sigaddset(set, sig);
  sigaddset(set, kTimerSignal);
}

// Within this long after the first stop signal, another one is the same
// request delivered again; later, someone asks once more (Ctrl-C twice).
static const long kRepeatNanos = 1000000000L;
static struct timespec firstStop; // written by the handler alone

// Called in the handler (clock_gettime is async-signal-safe).
static bool echoOfFirstStop() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long nanos = (long long)(now.tv_sec - firstStop.tv_sec) * 1000000000LL +
                    (now.tv_nsec - firstStop.tv_nsec);
  return nanos < kRepeatNanos;
}

// The first stop signal asks for the time-out path; a later one gets the
// signal's default action, unless it is the first one's echo. The stop
// signals are blocked while this handler runs, so handlers never nest and
// the raised signal is delivered as it returns.
static void onStopSignal(int sig) {
  if (stopSignal) {
    if (echoOfFirstStop()) return;
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  clock_gettime(CLOCK_MONOTONIC, &firstStop);
  stopSignal = sig;
  STOP_REQUESTED = 1;
}

static void install(int sig, void (*handler)(int)) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  stopSignalSet(&sa.sa_mask);
  sa.sa_flags = SA_RESTART; // reads and writes carry on where they were
  sigaction(sig, &sa, nullptr);
}

void catchStopSignals() {
  for (int sig : kStopSignals) install(sig, onStopSignal);
}

void releaseStopSignals() {
  for (int sig : kStopSignals) signal(sig, SIG_DFL);
}

// Beyond this the limit cannot be reached in any run; no timer is armed.
static const double kLongestLimit = 1e9;

// A positive span as the timers take it: at least a nanosecond.
static struct timespec spanOf(double seconds) {
  double whole = std::floor(seconds);
  long nanos = (long)((seconds - whole) * 1e9);
  if (nanos > 999999999) nanos = 999999999;
  if (whole == 0 && nanos == 0) nanos = 1;
  return {(time_t)whole, nanos};
}

// The timer of the limit, once armTimeLimit armed one.
static struct {
  bool posix = false, prof = false;
  timer_t timer;
} limitTimer;

// Arms a new timer of the process clock; *id (when given) is its id.
static bool armProcessTimer(int signo, void (*handler)(int), double seconds,
                            bool repeat, timer_t *id) {
  install(signo, handler);
  struct sigevent ev;
  memset(&ev, 0, sizeof ev);
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = signo;
  timer_t timer;
  if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &ev, &timer) != 0) return false;
  struct itimerspec when;
  memset(&when, 0, sizeof when);
  when.it_value = spanOf(seconds);
  if (repeat) when.it_interval = when.it_value;
  if (timer_settime(timer, TIMER_ABSTIME, &when, nullptr) != 0) return false;
  if (id) *id = timer;
  return true;
}

bool processTimer(int signo, void (*handler)(int), double seconds,
                  bool repeat) {
  return armProcessTimer(signo, handler, seconds, repeat, nullptr);
}

bool armTimeLimit(double seconds) {
  if (!(seconds > 0) || seconds >= kLongestLimit) return true;
  // The process clock counts from the start of the process, so the limit
  // covers the reading of the problem as well.
  if (armProcessTimer(kTimerSignal, onTimer, seconds, false,
                      &limitTimer.timer)) {
    limitTimer.posix = true;
    return true;
  }
  limitTimer.prof = true;
  // The profiling timer counts the same user plus system time, from now.
  struct timespec span = spanOf(seconds);
  struct itimerval prof;
  memset(&prof, 0, sizeof prof);
  prof.it_value.tv_sec = span.tv_sec;
  prof.it_value.tv_usec = span.tv_nsec / 1000;
  if (prof.it_value.tv_sec == 0 && prof.it_value.tv_usec == 0)
    prof.it_value.tv_usec = 1;
  return setitimer(ITIMER_PROF, &prof, nullptr) == 0;
}

void disarmTimeLimit() {
  if (limitTimer.posix) timer_delete(limitTimer.timer);
  if (limitTimer.prof) {
    struct itimerval off;
    memset(&off, 0, sizeof off);
    setitimer(ITIMER_PROF, &off, nullptr);
  }
  limitTimer.posix = limitTimer.prof = false;
}

void printStopCause() {
  if (!stopSignal) return;
  const char *name = stopSignal == SIGINT    ? "SIGINT"
                     : stopSignal == SIGTERM ? "SIGTERM"
                     : stopSignal == SIGXCPU ? "SIGXCPU"
                     : stopSignal == SIGALRM ? "SIGALRM"
                     : stopSignal == SIGHUP  ? "SIGHUP"
                                             : "a signal";
  printf("c Stopped by %s.\n", name);
}
