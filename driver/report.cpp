// The run's processor-time clock and the final report: the "c" statistics
// lines, the status line of an unsatisfiable or timed-out run, and the one
// line per finished run appended to timetable.dat in the working directory.
// Wall-clock time is never used, so the figures do not depend on machine load.
// Also the guard of standard output: a run whose output cannot be written
// ends with status 1, whatever it found. timetable.dat is a log: when it
// cannot be written the run says so and finishes all the same.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"

double start_cpu_time, init_cpu_time, end_cpu_time, temp_time;
double read_cpu_time = -1;

// User plus system time in clock ticks, at the fixed rate of 100 per second.
double GetInternalRunTime() {
  struct tms t;
  times(&t);
  return (double)(t.tms_utime + t.tms_stime) / 100.0;
}

// Counters reset here; the search and prune-back counters are reset by their
// owners (initDPL) or start at zero.
void initProblemStats() {
  this_num_solutions = 0;
  this_num_DPL = 0;
  this_num_DPL_leaves = 0;
  timed_out = 0;
  pureReductions = 0;
  subsumes = 0;
  bclsResolved = 0;
  bclsAdded = 0;
  clauseHitsFound = 0;
  clauseHitsChecked = 0;
  nClausesChecked = 0;
  nClausesHits = 0;
  litHitsFound = 0;
  litHitsChecked = 0;
  start_cpu_time = GetInternalRunTime();
  temp_time = start_cpu_time;
}

void recordInitTime() {
  init_cpu_time = GetInternalRunTime();
  printf("c Init time: %.3f cpu sec.\n", init_cpu_time - start_cpu_time);
}

void recordTime(const char *label) {
  double now = GetInternalRunTime();
  printf("%s: %.3f cpu sec.\n", label, now - temp_time);
  temp_time = now;
}

// A quotient of two counters; 0 when the divisor is 0 or less, so an idle
// counter pair never prints nan.
static double ratio(long num, long den) {
  return den > 0 ? (double)num / (double)den : 0.0;
}

// 100 * num / den in that order: scaling the quotient instead rounds some
// exact halves (23 of 160 is 14.375) down to a different second decimal.
static double percent(long num, long den) {
  return den > 0 ? 100.0 * (double)num / (double)den : 0.0;
}

[[noreturn]] static void outputLost(int err) {
  fprintf(stderr, "tarvik: cannot write standard output: %s\n",
          err ? strerror(err) : "write error");
  _exit(1);
}

void flushOutput() {
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) outputLost(errno);
}

static void flushOutputAtExit() { flushOutput(); }

// A closed standard error or input gets /dev/null, so that no file the run
// opens takes its number; a closed standard output ends the run at once,
// since every line it printed would be lost or land in that file.
void guardOutput() {
  if (fcntl(0, F_GETFD) < 0) open("/dev/null", O_RDONLY);
  if (fcntl(1, F_GETFD) < 0) {
    if (fcntl(2, F_GETFD) >= 0)
      fprintf(stderr, "tarvik: cannot write standard output: it is closed\n");
    exit(1);
  }
  if (fcntl(2, F_GETFD) < 0) open("/dev/null", O_WRONLY);
  atexit(flushOutputAtExit);
}

// A file name in the report and in timetable.dat: a comma, a '%', a line end
// or any other control byte is written as %HH (two upper-case hex digits),
// so the record keeps its 12 fields on one line and the name line its "c ".
void putName(FILE *f, const char *name) {
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    if (*p == ',' || *p == '%' || *p < 0x20 || *p == 0x7F)
      fprintf(f, "%%%02X", *p);
    else
      putc(*p, f);
  }
}

// One warning, on standard output as a comment and on standard error.
static void timetableWarning(const char *path, const char *cause) {
  printf("c Warning: ");
  putName(stdout, path);
  printf(" not written: %s\n", cause);
  fprintf(stderr, "tarvik: ");
  putName(stderr, path);
  fprintf(stderr, " not written: %s\n", cause);
}

// Opened without blocking (a FIFO without a reader would hold the run
// forever) and only when it is a regular file.
static FILE *openTimetable(const char *path) {
  int fd =
      open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // ENXIO: a FIFO that no one reads
    timetableWarning(path,
                     errno == ENXIO ? "not a regular file" : strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    timetableWarning(path, "not a regular file");
    return nullptr;
  }
  FILE *f = fdopen(fd, "a");
  if (!f) {
    timetableWarning(path, strerror(errno));
    close(fd);
  }
  return f;
}

void printProblemStats(const char *name) {
  end_cpu_time = GetInternalRunTime();
  double start =
      timed_out && read_cpu_time >= 0 ? read_cpu_time : start_cpu_time;
  double total = end_cpu_time - start;
  double init = init_cpu_time - start;
  double search = end_cpu_time - init_cpu_time;

  printf("c ");
  putName(stdout, name);
  printf(":");
  if (timed_out)
    printf("c \nc Timed out after %6.3fs\n", total);
  else if (this_num_solutions > 0)
    printf("c SATISFIABLE: %ld solution(s) found.\n", this_num_solutions);
  else
    printf("c NOT SATISFIABLE\n");
  printf("c (%.3fs cpu sec (%.3f init, %.3f) used, DPL called %ld times, "
         "leaves %ld\nc \n",
         total, init, search, this_num_DPL, this_num_DPL_leaves);
  printf("c Backjump branches saved %ld\n", DPL_branches_saved);
  printf("c Pures %ld, eqs %ld\n", pureReductions, eqsfound);
  printf("c Bclauses Resolved = %ld, Bclauses Added=%ld\n", bclsResolved,
         bclsAdded);
  printf("c Lits checked %ld, times hit %ld (%0.2f%%). Clauses checked %ld, "
         "hits found %ld (%0.2f%%), Ave hits per hit lit %5.2f\n",
         litHitsChecked, litHitsFound, percent(litHitsFound, litHitsChecked),
         clauseHitsChecked, clauseHitsFound,
         percent(clauseHitsFound, clauseHitsChecked),
         ratio(clauseHitsFound, litHitsFound));
  printf("c Additional lits forced = %ld (%ld added %0.2f%%)\n"
         "c Additional bcls forced = %ld (%ld added %0.2f%%)\n",
         forcedlits, forcedlitsAdded, percent(forcedlits, forcedlitsAdded),
         forcedbcls, forcedbclsAdded, percent(forcedbcls, forcedbclsAdded));
  printf("c Nary Clauses checked %ld, hits %ld (%0.2f%%)\n", nClausesChecked,
         nClausesHits, percent(nClausesHits, nClausesChecked));
  printf("c\n");
  if (timed_out)
    printf("s UNKNOWN\n");
  else if (this_num_solutions == 0)
    printf("s UNSATISFIABLE\n");

  writeTimetable(name,
                 timed_out                ? -1
                 : this_num_solutions > 0 ? 1
                                          : 0,
                 total, init);
}

void writeTimetable(const char *name, int result, double total, double init) {
  if (!timetable_name) return;
  FILE *tt = openTimetable(timetable_name);
  if (!tt) return;
  putName(tt, name);
  fprintf(tt, ",");
  fprintf(tt, "%s", result < 0 ? "-1," : result > 0 ? "1," : "0,");
  fprintf(tt, "%.3f,%.3f,%ld,%ld,%0.6f,%ld,%ld,%ld,%ld,%ld\n", total, init,
          this_num_DPL, this_num_DPL_leaves,
          ratio(clauseHitsFound, clauseHitsChecked), clauseHitsFound,
          clauseHitsChecked, pureReductions, eqsfound, subsumes);
  errno = 0;
  bool failed = ferror(tt) != 0;
  if (fclose(tt) != 0) failed = true;
  if (failed)
    timetableWarning(timetable_name, errno ? strerror(errno) : "write error");
}
