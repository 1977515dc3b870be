// The model of a satisfiable answer, whichever engine found it: its check
// against every input clause the reader kept, and its "v" lines in the
// file's variable numbers. An engine tells the value of each literal (the
// reader's indices) through a callback.
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "theory/theory.h"

// Every input clause must hold. A claimed model that breaks one is an
// internal fault, never a result.
void checkModel(bool (*isTrue)(void *context, int lit), void *context) {
  int broken = 0;
  for (int slot = 1; slot < NLENSLOTS; slot++) {
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      bool sat = false;
      for (int j = 0; j < cl->len && !sat; j++)
        sat = isTrue(context, cl->lits[j]);
      if (sat) continue;
      broken++;
      printf("Len=%d, [", cl->len);
      for (int j = 0; j < cl->len; j++)
        printf("%d,", indexToDimacs(cl->lits[j]));
      printf("]\n");
      printf("c FATAL: Clause is NOT SATISFIED in claimed solution.");
    }
  }
  if (broken) {
    printf("\n");
    panic("Claimed solution leaves %d input clause(s) unsatisfied.\n", broken);
  }
}

// Every true literal's variable in the file's numbering, as "v " lines of at
// most kModelColumns characters (the competition format caps a line; a model
// that fits prints as one line), each literal whole, the last line ending in 0.
static const int kModelColumns = 78;

static void modelToken(char *line, int *len, const char *tok, int toklen) {
  if (*len > 2 && *len + toklen > kModelColumns) {
    line[*len - 1] = 0; // drop the blank after the last literal
    printf("%s\n", line);
    *len = 2;
  }
  memcpy(line + *len, tok, toklen);
  *len += toklen;
  line[(*len)++] = ' ';
}

// The v lines being filled, one literal at a time, ended by end().
struct ModelLines {
  char line[kModelColumns + 16] = "v ";
  int len = 2;
  void literal(int lit) {
    char tok[16];
    modelToken(line, &len, tok, snprintf(tok, sizeof tok, "%d", lit));
  }
  void end() {
    modelToken(line, &len, "0", 1);
    line[len - 1] = 0;
    printf("%s\n", line);
  }
};

void printModel(bool (*isTrue)(void *context, int lit), void *context) {
  ModelLines out;
  for (int i = 0; i < NLITS; i++) {
    if (!isTrue(context, i)) continue;
    int v = orig_varnum[i / 2] + 1;
    out.literal((i & 1) ? v : -v);
  }
  out.end();
}

void printModelLiterals(const int *lits, uint64_t n) {
  ModelLines out;
  for (uint64_t k = 0; k < n; k++) out.literal(lits[k]);
  out.end();
}
