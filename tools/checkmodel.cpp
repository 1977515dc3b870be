// checkmodel: judges a solver's claimed model against the CNF file with its
// own reader, sharing nothing with the solver, so a fault in the solver's
// reader or model printing cannot vouch for itself. Exit 0 when the output
// says SATISFIABLE and every clause has a true literal in the model; exit 1
// with a one-line reason otherwise.
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const char *kUsage =
    "usage: checkmodel FILE.cnf SOLVER_OUTPUT   (SOLVER_OUTPUT may be - for "
    "standard input)\n";

// The problem as read: clauses of DIMACS literals, and where each began.
static int nvars = -1;
static std::vector<std::vector<int>> clauses;
static std::vector<int> clauseLine;

// The claimed model: model[v] is 1 (v true), -1 (v false) or 0 (not given).
static std::vector<int> model;

[[noreturn]] static void fail(const char *fmt, ...)
    __attribute__((format(printf, 1, 2)));
static void fail(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "checkmodel: ");
  vfprintf(stderr, fmt, ap);
  fprintf(stderr, "\n");
  va_end(ap);
  exit(1);
}

static bool readAll(FILE *f, std::string *text) {
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  return !ferror(f);
}

static std::string readInput(const char *path, bool allowStdin) {
  std::string text;
  if (allowStdin && strcmp(path, "-") == 0) {
    if (!readAll(stdin, &text)) fail("cannot read standard input");
    return text;
  }
  FILE *f = fopen(path, "r");
  if (!f) fail("cannot open %s: %s", path, strerror(errno));
  bool ok = readAll(f, &text);
  fclose(f);
  if (!ok) fail("cannot read %s", path);
  return text;
}

// Splits text into lines (without their line ends, '\r' dropped).
static std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Whitespace-separated words of a line.
static std::vector<std::string> words(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isspace((unsigned char)line[i])) i++;
    size_t j = i;
    while (j < line.size() && !isspace((unsigned char)line[j])) j++;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

static bool toInt(const std::string &w, long *v) {
  errno = 0;
  char *end = nullptr;
  *v = strtol(w.c_str(), &end, 10);
  return errno == 0 && end != w.c_str() && *end == 0 && *v >= -2147483647 &&
         *v <= 2147483647;
}

static size_t firstNonSpace(const std::string &line) {
  size_t i = 0;
  while (i < line.size() && isspace((unsigned char)line[i])) i++;
  return i;
}

// DIMACS: comment lines anywhere, a "p cnf V C" line before the clauses,
// clauses ended by 0 and free to span lines, and an optional "%" trailer
// after which nothing is read. A last clause without its 0 still counts.
static void readCnf(const char *path) {
  std::vector<std::string> text = lines(readInput(path, false));
  std::vector<int> cur;
  int curLine = 0;
  for (size_t n = 0; n < text.size(); n++) {
    const std::string &line = text[n];
    size_t i = firstNonSpace(line);
    if (i == line.size() || line[i] == 'c') continue;
    if (line[i] == '%') break;
    if (line[i] == 'p') {
      std::vector<std::string> w = words(line.substr(i));
      long v, c; // the clause count is not held against the file
      if (nvars >= 0) fail("%s:%zu: second p line", path, n + 1);
      if (w.size() != 4 || w[0] != "p" || w[1] != "cnf" || !toInt(w[2], &v) ||
          !toInt(w[3], &c) || v < 0 || c < 0)
        fail("%s:%zu: bad p line: %s", path, n + 1, line.c_str());
      nvars = (int)v;
      continue;
    }
    if (nvars < 0) fail("%s:%zu: clause before the p line", path, n + 1);
    for (const std::string &w : words(line)) {
      long d;
      if (!toInt(w, &d))
        fail("%s:%zu: not a literal: %s", path, n + 1, w.c_str());
      if (d == 0) {
        clauses.push_back(cur);
        clauseLine.push_back(curLine ? curLine : (int)n + 1);
        cur.clear();
        curLine = 0;
        continue;
      }
      if (d < -nvars || d > nvars)
        fail("%s:%zu: literal %ld outside 1..%d", path, n + 1, d, nvars);
      if (cur.empty()) curLine = (int)n + 1;
      cur.push_back((int)d);
    }
  }
  if (nvars < 0) fail("%s: no p line", path);
  if (!cur.empty()) {
    clauses.push_back(cur);
    clauseLine.push_back(curLine);
  }
}

// Solver output: exactly one status among the "s" lines, and the model on
// any number of "v" lines, ended by 0. Everything else is ignored.
static void readOutput(const char *path) {
  std::vector<std::string> text = lines(readInput(path, true));
  std::string status;
  bool sawV = false, ended = false;
  model.assign((size_t)nvars + 1, 0);
  for (size_t n = 0; n < text.size(); n++) {
    const std::string &line = text[n];
    if (line.size() >= 2 && line[0] == 's' && isspace((unsigned char)line[1])) {
      std::vector<std::string> w = words(line.substr(1));
      std::string s;
      for (size_t k = 0; k < w.size(); k++) s += (k ? " " : "") + w[k];
      if (!status.empty() && s != status)
        fail("output has two status lines: %s and %s", status.c_str(),
             s.c_str());
      status = s;
      continue;
    }
    if (line.empty() || line[0] != 'v' ||
        (line.size() > 1 && !isspace((unsigned char)line[1])))
      continue;
    sawV = true;
    for (const std::string &w : words(line.substr(1))) {
      long d;
      if (!toInt(w, &d))
        fail("output line %zu: not a literal: %s", n + 1, w.c_str());
      if (ended) fail("output line %zu: model goes on after its 0", n + 1);
      if (d == 0) {
        ended = true;
        continue;
      }
      if (d < -nvars || d > nvars)
        fail("model literal %ld outside 1..%d", d, nvars);
      int v = (int)(d < 0 ? -d : d), sign = d < 0 ? -1 : 1;
      if (model[v] == -sign) fail("model holds both %d and %d", v, -v);
      model[v] = sign;
    }
  }
  if (status.empty()) fail("no s line in the solver output");
  if (status != "SATISFIABLE")
    fail("status is %s, not SATISFIABLE", status.c_str());
  if (!sawV) fail("no v line in the solver output");
}

// A model may leave variables out; a clause holds when one of its literals
// is true in the model, or when it holds a literal and its complement (true
// however the missing variables are set; solvers drop such clauses).
static bool tautology(const std::vector<int> &c) {
  for (size_t i = 0; i < c.size(); i++)
    for (size_t j = i + 1; j < c.size(); j++)
      if (c[i] == -c[j]) return true;
  return false;
}

static void checkClauses() {
  for (size_t k = 0; k < clauses.size(); k++) {
    bool sat = false;
    for (int d : clauses[k])
      if (model[d < 0 ? -d : d] == (d < 0 ? -1 : 1)) {
        sat = true;
        break;
      }
    if (sat || tautology(clauses[k])) continue;
    std::string text;
    for (int d : clauses[k]) text += std::to_string(d) + " ";
    fail("clause %zu (line %d) is false in the model: %s0", k + 1,
         clauseLine[k], text.c_str());
  }
}

int main(int argc, char **argv) {
  if (argc == 2 &&
      (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    fputs(kUsage, stderr);
    return 1;
  }
  readCnf(argv[1]);
  readOutput(argv[2]);
  checkClauses();
  printf("checkmodel: all %zu clauses satisfied\n", clauses.size());
  return 0;
}
