// libFuzzer harness around readProblem: any bytes (plain or compressed) are
// read in this process, one input after another. The reader may refuse an
// input, but it must never crash, and what it accepts must be a well-formed
// set of input clauses: each in the slot of its length, literals within
// 0..NLITS-1, no literal twice, no tautology, every variable used, and the
// map back to the file's variables strictly increasing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/driver.h"
#include "fuzz/harness.h"
#include "theory/theory.h"

static MemFile input;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  memFileOpen(&input, "cnf");
  // The reader's summary lines and messages go to standard output.
  int nul = open("/dev/null", O_WRONLY);
  if (nul < 0) abort();
  dup2(nul, 1);
  close(nul);
  return 0;
}

[[noreturn]] static void fault(const char *what) {
  fprintf(stderr, "reader fault: %s\n", what);
  abort();
}

static void checkAccepted(long declared) {
  if (NVARS < 0 || NLITS != 2 * NVARS) fault("NLITS is not 2 * NVARS");
  if (declared >= 0 && NVARS > declared) fault("more variables than declared");
  if (lenNclauses[0]) fault("a clause in slot 0");
  std::vector<uint8_t> used(NVARS, 0), seen(NLITS, 0);
  long clauses = 0;
  for (int slot = 1; slot < NLENSLOTS; slot++) {
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      clauses++;
      if (cl->len < 1) fault("an empty clause kept");
      if ((cl->len < NLENSLOTS - 1 ? cl->len : NLENSLOTS - 1) != slot)
        fault("clause in the wrong slot");
      if (cl->flag != 1) fault("clause flag not 1");
      for (int j = 0; j < cl->len; j++) {
        int lit = cl->lits[j];
        if (lit < 0 || lit >= NLITS) fault("literal index out of range");
        if (seen[lit]) fault("literal twice in a clause");
        if (seen[lit ^ 1]) fault("tautology kept");
        seen[lit] = 1;
        used[lit >> 1] = 1;
      }
      for (int j = 0; j < cl->len; j++) seen[cl->lits[j]] = 0;
    }
  }
  if (clauses > NCLAUSES) fault("more clauses kept than read");
  for (int v = 0; v < NVARS; v++) {
    if (!used[v]) fault("unused variable after renumbering");
    if (orig_varnum[v] < v || (v > 0 && orig_varnum[v] <= orig_varnum[v - 1]))
      fault("orig_varnum not strictly increasing");
    if (declared >= 0 && orig_varnum[v] >= declared)
      fault("orig_varnum beyond the declared variables");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  long declared = declaredVars(data, size);
  if (declared > (1L << 20)) return -1; // allocation sized by declaration
  memFileWrite(&input, data, size);
  CONTRADICTION.flag = 0;
  bool ok = readProblem(input.path);
  // A compressed input's parameter line is not visible to declaredVars; no
  // compressed format starts with bytes that are all text.
  bool text = true;
  for (size_t i = 0; i < size && text; i++)
    text = (data[i] >= 32 && data[i] < 127) || (data[i] >= 9 && data[i] <= 13);
  if (ok && !CONTRADICTION.flag) checkAccepted(text ? declared : -1);
  return 0;
}
