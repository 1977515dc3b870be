// The run's processor-time clock and the final report: the "c" statistics
// lines, the status line of an unsatisfiable or timed-out run, and the one
// line per finished run appended to timetable.dat in the working directory.
// Wall-clock time is never used, so the figures do not depend on machine load.
#include <sys/times.h>

#include <cstdio>

#include "driver/driver.h"

double start_cpu_time, init_cpu_time, end_cpu_time, temp_time;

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

void printProblemStats(const char *name) {
  end_cpu_time = GetInternalRunTime();
  double total = end_cpu_time - start_cpu_time;
  double init = init_cpu_time - start_cpu_time;
  double search = end_cpu_time - init_cpu_time;

  printf("c %s:", name);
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

  FILE *tt = fopen("timetable.dat", "a");
  if (!tt) panic("Error: could not open file for appending.");
  fprintf(tt, "%s,", name);
  fprintf(tt, "%s", timed_out ? "-1," : this_num_solutions > 0 ? "1," : "0,");
  fprintf(tt, "%.3f,%.3f,%ld,%ld,%0.6f,%ld,%ld,%ld,%ld,%ld\n", total, init,
          this_num_DPL, this_num_DPL_leaves,
          ratio(clauseHitsFound, clauseHitsChecked), clauseHitsFound,
          clauseHitsChecked, pureReductions, eqsfound, subsumes);
  fclose(tt);
}
