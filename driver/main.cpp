// Entry point: the option scan, then the run itself (or the model check of
// --check-model, which solves nothing).
#include "driver/driver.h"

#ifdef __SANITIZE_ADDRESS__
// The run never gives memory back (pools and blocks live until exit), so a
// leak report at exit says nothing; it would also end the process before
// standard output is flushed.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char **argv) {
  int timelimit = 0, seed = 0;
  if (!scanOptions(argc, argv, &timelimit, &seed)) usage();
  if (model_check_name) checkModel();
  runSolver(timelimit, seed);
}
