// libFuzzer harness around readProblem: any bytes (plain or compressed) are
// read in this process, one input after another. The reader may refuse an
// input, but it must never crash, and what it accepts must be a well-formed
// set of input clauses: each in the slot of its length, literals within
// 0..NLITS-1, no literal twice, no tautology, every variable used, and the
// map back to the file's variables strictly increasing. A text input is also
// read by a second, line-by-line reading of the accepted grammar written
// here: the reader must accept exactly what it accepts, and keep the same
// clauses (in the file's variables) and the same clause count.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// ----------------------------------------------------- second reading
// The grammar, line by line: before the parameter line only blank lines and
// lines whose first non-blank byte is 'c'; the parameter line is 'p', the
// word "cnf" after blanks, two integers and nothing else on its line; then
// numbers (an optional sign and digits, at most as large as the variable
// count, each followed by a blank or the line's end, or for a 0 by a 'c' or
// a '%') with 0 ending a clause, a 'c' that starts a line or a clause
// opening a comment to the end of the line, and a '%' ending the input. A
// clause cut off by '%' or the end is refused.
struct Second {
  bool accepted = false, empty = false;  // empty: an empty clause was read
  long count = 0;                        // clauses read, tautologies included
  std::vector<std::vector<int>> clauses; // kept ones, file literals
};

static bool blankByte(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }

// One integer token of the parameter line: [+-]digits filling the token.
static bool countToken(const std::string &t, long *v) {
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return false;
  long x = 0;
  for (; i < t.size(); i++) {
    if (t[i] < '0' || t[i] > '9') return false;
    x = x * 10 + (t[i] - '0');
    if (x > (1L << 40)) return false;
  }
  *v = t[0] == '-' ? -x : x;
  return true;
}

static Second secondReading(const uint8_t *data, size_t size) {
  Second r;
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\n')
      lines.emplace_back();
    else
      lines.back() += (char)data[i];
  }
  size_t ln = 0;
  long vars = -1;
  for (; ln < lines.size() && vars < 0; ln++) {
    std::vector<std::string> tok;
    std::string cur;
    for (char ch : lines[ln] + " ") {
      if (blankByte((uint8_t)ch)) {
        if (!cur.empty()) tok.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    if (tok.empty() || tok[0][0] == 'c') continue;
    if (tok[0] != "p") return r;
    tok.erase(tok.begin());
    long clauses;
    if (tok.size() != 3 || tok[0] != "cnf" || !countToken(tok[1], &vars) ||
        !countToken(tok[2], &clauses) || vars < 0 || clauses < 0 ||
        vars > 0x3FFFFFFF || clauses > 0x7FFFFFFF)
      return r;
  }
  if (vars < 0) return r;
  std::vector<int> clause;
  for (; ln < lines.size(); ln++) {
    const std::string &l = lines[ln];
    bool lineStart = true;
    size_t i = 0;
    for (;;) {
      while (i < l.size() && blankByte((uint8_t)l[i])) i++;
      if (i == l.size()) break;
      char ch = l[i];
      if (ch == 'c' && (lineStart || clause.empty())) break;
      if (ch == '%') {
        r.accepted = clause.empty();
        return r;
      }
      size_t j = i;
      if (ch == '+' || ch == '-') j++;
      if (j == l.size() || l[j] < '0' || l[j] > '9') return r;
      long v = 0;
      for (; j < l.size() && l[j] >= '0' && l[j] <= '9'; j++)
        if ((v = v * 10 + (l[j] - '0')) > vars) return r;
      if (j < l.size() && !blankByte((uint8_t)l[j]) &&
          !(v == 0 && (l[j] == 'c' || l[j] == '%')))
        return r;
      if (ch == '-') v = -v;
      i = j;
      lineStart = false;
      if (v != 0) {
        clause.push_back((int)v);
        continue;
      }
      r.count++;
      if (clause.empty()) {
        r.accepted = r.empty = true;
        return r;
      }
      std::vector<int> kept;
      bool tautology = false;
      for (int lit : clause) {
        if (std::find(kept.begin(), kept.end(), -lit) != kept.end())
          tautology = true;
        if (std::find(kept.begin(), kept.end(), lit) == kept.end())
          kept.push_back(lit);
      }
      if (!tautology) r.clauses.push_back(kept);
      clause.clear();
    }
  }
  r.accepted = clause.empty();
  return r;
}

// The reader's clauses back in the file's variables, sorted, against the
// second reading's.
static void compareWithSecond(bool ok, const Second &second) {
  if (ok != second.accepted)
    fault(ok ? "the reader accepts what the grammar refuses"
             : "the reader refuses what the grammar accepts");
  if (!ok) return;
  if ((CONTRADICTION.flag != 0) != second.empty)
    fault("the empty clause is read differently");
  if (second.empty) return;
  if (NCLAUSES != second.count) fault("the clause count differs");
  std::vector<std::vector<int>> mine;
  for (int slot = 1; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      std::vector<int> c;
      for (int j = 0; j < cl->len; j++) {
        int v = orig_varnum[cl->lits[j] >> 1] + 1;
        c.push_back((cl->lits[j] & 1) ? v : -v);
      }
      mine.push_back(c);
    }
  std::vector<std::vector<int>> theirs = second.clauses;
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  if (mine != theirs) fault("the clauses differ from the grammar's reading");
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
  if (text) compareWithSecond(ok, secondReading(data, size));
  return 0;
}
