// Reading speed of the DIMACS reader on a random 3-SAT problem of about
// 30 MB (300000 variables, 1.26 million clauses), written once into the
// working directory as read_bench.cnf so that other solvers' parsers can be
// timed on the very same file. The reader's own lines go to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "driver/driver.h"
#include "theory/theory.h"

static const char *kPath = "read_bench.cnf";

static void writeProblem() {
  if (access(kPath, R_OK) == 0) return;
  const int nvars = 300000, nclauses = 1260000;
  std::mt19937_64 rng(20240601);
  FILE *f = fopen(kPath, "w");
  if (!f) return;
  fprintf(f, "c random 3-SAT for the reader benchmark\np cnf %d %d\n", nvars,
          nclauses);
  for (int i = 0; i < nclauses; i++) {
    for (int j = 0; j < 3; j++) {
      int v = 1 + (int)(rng() % nvars);
      fprintf(f, "%d ", rng() & 1 ? v : -v);
    }
    fprintf(f, "0\n");
  }
  fclose(f);
}

static void BM_ReadProblem(benchmark::State &state) {
  writeProblem();
  fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  bool ok = true;
  for (auto _ : state) ok = ok && readProblem(kPath);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  if (!ok) state.SkipWithError("readProblem failed");
  state.counters["clauses"] = NCLAUSES;
}
// Input clauses are never given back, so a few reads are enough.
BENCHMARK(BM_ReadProblem)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
