/*
 * A C program built against an installed libtarvik, as a user builds one:
 *   client FILE.cnf [LIT...]
 * reads the DIMACS CNF file, solves it under the literals given as
 * assumptions, then once more without them, and prints for each solve its
 * answer line ("s SATISFIABLE", "s UNSATISFIABLE", "s UNKNOWN"), the model
 * ("v" line of the true literals) or the failed assumptions ("c failed"
 * line), and at the end the library's signature and two counters. Exit
 * status 1 when the file cannot be read or the library reports an error.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarvik/ipasir.h>
#include <tarvik/tarvik.h>

static int solveAndPrint(void *s, int argc, char **argv) {
  int k, r;
  for (k = 2; k < argc; k++) ipasir_assume(s, atoi(argv[k]));
  r = ipasir_solve(s);
  if (r == 10) {
    int v;
    printf("s SATISFIABLE\nv");
    for (v = 1; v <= tarvik_vars(s); v++) printf(" %d", ipasir_val(s, v));
    printf(" 0\n");
  } else if (r == 20) {
    printf("s UNSATISFIABLE\nc failed");
    for (k = 2; k < argc; k++)
      if (ipasir_failed(s, atoi(argv[k]))) printf(" %s", argv[k]);
    printf("\n");
  } else {
    printf("s UNKNOWN\n");
  }
  return r;
}

int main(int argc, char **argv) {
  FILE *f;
  void *s;
  char word[64];
  int status = 0;
  if (argc < 2 || !(f = fopen(argv[1], "r"))) {
    fprintf(stderr, "usage: client FILE.cnf [LIT...]\n");
    return 1;
  }
  s = ipasir_init();
  if (!s) return 1;
  while (fscanf(f, "%63s", word) == 1) {
    if (word[0] == 'c' || word[0] == 'p') { /* to the end of the line */
      int ch;
      while ((ch = fgetc(f)) != EOF && ch != '\n') continue;
      continue;
    }
    ipasir_add(s, atoi(word));
  }
  fclose(f);
  if (solveAndPrint(s, argc, argv) == 0 && tarvik_error(s)[0]) status = 1;
  if (solveAndPrint(s, 1, argv) == 0 && tarvik_error(s)[0]) status = 1;
  if (status) fprintf(stderr, "client: %s\n", tarvik_error(s));
  printf("c %s (%s), %ld solves, %ld lookaheads\n", ipasir_signature(),
         tarvik_version(), (long)tarvik_statistic(s, "solves"),
         (long)tarvik_statistic(s, "lookaheads"));
  ipasir_release(s);
  return status;
}
