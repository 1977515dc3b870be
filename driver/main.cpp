// Entry point: the default heuristic, the option scan, then the run itself.
#include "driver/driver.h"
#include "heuristics/heuristics.h"

int main(int argc, char **argv) {
  FINDNEXTFN = 4;
  int timelimit = 0, seed = 0;
  if (!scanOptions(argc, argv, &timelimit, &seed)) usage();
  runSolver(timelimit, seed);
}
