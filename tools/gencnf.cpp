// gencnf: seeded generator of DIMACS problems for fuzzing and benchmarks. The
// same arguments give the same bytes on every machine: the random stream is
// our own (splitmix64), never the library's, and the output names no path.
// Every file it writes has a p line whose counts match what follows it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const char *kUsage =
    "usage: gencnf [--seed N] [--vars N] [--clauses N] [--shape NAME] "
    "[--k N] [--out FILE]\n"
    "       gencnf --mutate FILE [--seed N] [--out FILE]\n"
    "  shapes: ksat (default; random, lengths 1-8, near the threshold),\n"
    "          3sat (uniform random 3-SAT: every clause 3 distinct variables,\n"
    "            random signs; 4.26 clauses per variable by default),\n"
    "          uniform (uniform random k-SAT, k from --k N, 2-16, default 3;\n"
    "            by default near the threshold: 4.26, 9.93, 21.1, 43.4, 88\n"
    "            clauses per variable for k = 3 .. 7),\n"
    "          layered (groups of variables, clauses within and across them),\n"
    "          dup (duplicate literals, tautologies, repeated clauses),\n"
    "          equiv (chains and cycles of equivalences, some guarded),\n"
    "          xor (3-variable parity constraints with random clauses),\n"
    "          pigeon (N+1 pigeons in N holes; --vars bounds the size),\n"
    "          colour (3-colouring of a random graph; --vars / 3 vertices),\n"
    "          binary-heavy (binaries, units and equivalence chains)\n"
    "  --SHAPE is short for --shape SHAPE. pigeon and colour ignore "
    "--clauses.\n"
    "  --mutate drops or flips a few clauses of FILE (a flip negates one "
    "literal).\n";

using Clause = std::vector<int>;

static std::vector<Clause> clauses; // the problem being built
static int nvars;

// ------------------------------------------------------------ randomness

static uint64_t rngState;

static uint64_t next64() {
  uint64_t z = (rngState += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Uniform in 0 .. n-1 (n > 0); the modulo bias is far below what matters here.
static int below(int n) { return (int)(next64() % (uint64_t)n); }
static bool coin() { return next64() & 1; }
static int withSign(int v) { return coin() ? v : -v; }

// k distinct variables from lo .. hi (inclusive), random signs; k is cut to
// the size of the range.
static Clause randomClause(int k, int lo, int hi) {
  Clause c;
  int span = hi - lo + 1;
  if (k > span) k = span;
  while ((int)c.size() < k) {
    int v = lo + below(span);
    bool seen = false;
    for (int d : c) seen = seen || d == v || d == -v;
    if (!seen) c.push_back(withSign(v));
  }
  return c;
}

static void add(const Clause &c) { clauses.push_back(c); }

// a == b (with literals, so a == -b is a negated equivalence): a -> b, b -> a.
static void addEquiv(int a, int b) {
  add({-a, b});
  add({a, -b});
}

// x ^ y ^ z == parity, as the four clauses that exclude the wrong parities.
static void addXor3(int x, int y, int z, int parity) {
  for (int m = 0; m < 8; m++) {
    int bx = m & 1, by = (m >> 1) & 1, bz = (m >> 2) & 1;
    if ((bx ^ by ^ bz) == parity) continue; // an allowed assignment
    add({bx ? -x : x, by ? -y : y, bz ? -z : z});
  }
}

// Distinct variables 1..n in random order.
static std::vector<int> shuffledVars(int n) {
  std::vector<int> p(n);
  for (int i = 0; i < n; i++) p[i] = i + 1;
  for (int i = n - 1; i > 0; i--) {
    int j = below(i + 1);
    int t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
  return p;
}

// ----------------------------------------------------------------- shapes

// Clause lengths 1..8, mostly 3, by these weights (percent).
static const int kLenWeight[9] = {0, 1, 9, 60, 15, 6, 4, 3, 2};

static int mixedLength() {
  int r = below(100);
  for (int k = 1; k <= 8; k++) {
    if (r < kLenWeight[k]) return k;
    r -= kLenWeight[k];
  }
  return 3;
}

static void genKsat(int m) {
  while ((int)clauses.size() < m) add(randomClause(mixedLength(), 1, nvars));
}

// Uniform random 3-SAT, the classic benchmark model: each clause is drawn
// independently of the others, three distinct variables chosen uniformly with
// a fair sign each (a clause may repeat an earlier one). With fewer than three
// variables the clauses hold all of them.
static void gen3sat(int m) {
  while ((int)clauses.size() < m) add(randomClause(3, 1, nvars));
}

// Uniform random k-SAT, the same model with k literals a clause (k = 3 draws
// what gen3sat draws).
static void genUniform(int m, int k) {
  while ((int)clauses.size() < m) add(randomClause(k, 1, nvars));
}

// Clauses per variable near the satisfiability threshold of random k-SAT
// (measured values up to k = 7, beyond that 2^k ln 2 - (1 + ln 2) / 2).
static double thresholdRatio(int k) {
  static const double kMeasured[8] = {0, 0, 1.0, 4.26, 9.93, 21.1, 43.4, 88.0};
  if (k <= 7) return kMeasured[k];
  return (double)(1 << k) * 0.6931471805599453 - 0.8465735902799727;
}

// Layers of about 10 variables; two clauses in three stay within a layer,
// the others join a layer to an earlier one.
static void genLayered(int m) {
  int size = nvars < 10 ? nvars : 10;
  int layers = nvars / size;
  auto first = [&](int l) { return l * size + 1; };
  auto last = [&](int l) { return l == layers - 1 ? nvars : (l + 1) * size; };
  while ((int)clauses.size() < m) {
    int l = below(layers), k = 2 + below(3);
    if (layers == 1 || below(3) < 2 || l == 0) {
      add(randomClause(k, first(l), last(l)));
      continue;
    }
    int e = below(l); // an earlier layer
    Clause c = randomClause(1 + below(k - 1), first(e), last(e));
    Clause d = randomClause(k - (int)c.size(), first(l), last(l));
    c.insert(c.end(), d.begin(), d.end());
    add(c);
  }
}

// Random clauses of lengths 2..5, spoiled on purpose: repeated literals,
// tautologies and clauses written again (sometimes in another order).
static void genDup(int m) {
  while ((int)clauses.size() < m) {
    int r = below(100);
    if (r < 12 && !clauses.empty()) {
      Clause c = clauses[below((int)clauses.size())];
      if (coin())
        for (size_t i = c.size(); i > 1; i--) {
          size_t j = (size_t)below((int)i);
          int t = c[i - 1];
          c[i - 1] = c[j];
          c[j] = t;
        }
      add(c);
      continue;
    }
    Clause c = randomClause(2 + below(4), 1, nvars);
    if (r < 36) { // 12..29 repeat a literal, 30..35 add its complement
      int lit = c[below((int)c.size())];
      int at = below((int)c.size() + 1);
      c.insert(c.begin() + at, r < 30 ? lit : -lit);
    }
    add(c);
  }
}

// Equivalence chains and cycles over shuffled variables. Most links hold only
// under a guard literal g, as the clauses (g, -a, b) and (g, a, -b), so the
// search meets the equivalences when it sets g false, not during
// preprocessing; a cycle closed with odd parity forces some guard true.
static void genEquiv(int m) {
  int guards = nvars / 8 > 0 ? nvars / 8 : 1;
  int free = nvars - guards; // variables 1..free are linked
  if (free < 3) {
    genKsat(m);
    return;
  }
  while ((int)clauses.size() < m) {
    int r = below(100);
    if (r < 40) {
      int g = withSign(free + 1 + below(guards));
      std::vector<int> p = shuffledVars(free);
      int len = 3 + below(4);
      if (len > free) len = free; // a chain of distinct variables
      bool cycle = coin();
      for (int i = 0; i + 1 < len + (cycle ? 1 : 0); i++) {
        int a = p[i % len], b = withSign(p[(i + 1) % len]);
        add({g, -a, b});
        add({g, a, -b});
      }
    } else if (r < 55) {
      Clause c = randomClause(2, 1, free);
      addEquiv(c[0], c[1]);
    } else if (r < 75) {
      Clause c = randomClause(3, 1, free);
      addXor3(c[0] < 0 ? -c[0] : c[0], c[1] < 0 ? -c[1] : c[1],
              c[2] < 0 ? -c[2] : c[2], coin());
    } else {
      add(randomClause(3, 1, nvars));
    }
  }
}

// Parity constraints on three variables each, with random 3-clauses mixed in.
static void genXor(int m) {
  if (nvars < 3) {
    genKsat(m);
    return;
  }
  while ((int)clauses.size() < m) {
    if (below(5) == 0) {
      add(randomClause(3, 1, nvars));
      continue;
    }
    std::vector<int> p = shuffledVars(nvars);
    addXor3(p[0], p[1], p[2], coin());
  }
}

// h+1 pigeons into h holes, the largest h with h(h+1) <= --vars. Variable
// (p, j) = pigeon p sits in hole j. Unsatisfiable for every h.
static void genPigeon() {
  int h = 1;
  while ((h + 1) * (h + 2) <= nvars) h++;
  nvars = h * (h + 1);
  auto var = [&](int p, int j) { return p * h + j + 1; };
  for (int p = 0; p <= h; p++) {
    Clause c;
    for (int j = 0; j < h; j++) c.push_back(var(p, j));
    add(c);
  }
  for (int j = 0; j < h; j++)
    for (int p = 0; p <= h; p++)
      for (int q = p + 1; q <= h; q++) add({-var(p, j), -var(q, j)});
}

// 3-colouring of a random graph on --vars / 3 vertices with about 2.05 edges
// per vertex, where about half of the graphs of 20 vertices are colourable.
static void genColour() {
  int nv = nvars / 3 < 2 ? 2 : nvars / 3;
  nvars = 3 * nv;
  auto var = [&](int v, int c) { return 3 * v + c + 1; };
  for (int v = 0; v < nv; v++) {
    add({var(v, 0), var(v, 1), var(v, 2)});
    for (int c = 0; c < 3; c++)
      for (int d = c + 1; d < 3; d++) add({-var(v, c), -var(v, d)});
  }
  long maxEdges = (long)nv * (nv - 1) / 2;
  long edges = (long)(2.05 * nv + 0.5);
  if (edges > maxEdges) edges = maxEdges;
  std::vector<uint8_t> used((size_t)nv * nv, 0);
  for (long e = 0; e < edges;) {
    int a = below(nv), b = below(nv);
    if (a == b || used[(size_t)a * nv + b]) continue;
    used[(size_t)a * nv + b] = used[(size_t)b * nv + a] = 1;
    for (int c = 0; c < 3; c++) add({-var(a, c), -var(b, c)});
    e++;
  }
}

// Mostly binary clauses: equivalence chains over a third of the variables
// (each link two binaries, a few chains closed into consistent cycles), a
// few units, random binaries and some ternaries.
static void genBinaryHeavy(int m) {
  std::vector<int> p = shuffledVars(nvars);
  int chained = nvars / 3;
  for (int i = 0; i < chained && (int)clauses.size() < m;) {
    int len = 2 + below(5);
    if (i + len > chained) len = chained - i;
    if (len < 2) break;
    std::vector<int> lits;
    for (int k = 0; k < len; k++) lits.push_back(withSign(p[i + k]));
    for (int k = 0; k + 1 < len; k++) addEquiv(lits[k], lits[k + 1]);
    if (len > 2 && below(4) == 0) addEquiv(lits[len - 1], lits[0]);
    i += len;
  }
  while ((int)clauses.size() < m) {
    int r = below(100);
    int k = r < 3 ? 1 : r < 78 ? 2 : r < 97 ? 3 : 4;
    add(randomClause(k, 1, nvars));
  }
}

// --------------------------------------------------------------- mutation

// Reads the clauses of a DIMACS file (comments, a "%" trailer and clauses
// across lines allowed) into `clauses` and `nvars`.
static bool readCnf(const char *path) {
  FILE *f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "gencnf: cannot open %s: %s\n", path, strerror(errno));
    return false;
  }
  char line[1 << 16];
  bool sawP = false;
  Clause cur;
  while (fgets(line, sizeof line, f)) {
    char *s = line;
    while (*s == ' ' || *s == '\t') s++;
    if (*s == 'c' || *s == '\n' || *s == '\r' || *s == 0) continue;
    if (*s == '%') break;
    if (*s == 'p') {
      long clausesDeclared;
      if (sscanf(s, "p cnf %d %ld", &nvars, &clausesDeclared) != 2 ||
          nvars < 0) {
        fprintf(stderr, "gencnf: bad p line in %s\n", path);
        fclose(f);
        return false;
      }
      sawP = true;
      continue;
    }
    char *end;
    for (;;) {
      long d = strtol(s, &end, 10);
      if (end == s) break;
      s = end;
      if (d == 0) {
        clauses.push_back(cur);
        cur.clear();
      } else {
        cur.push_back((int)d);
      }
    }
  }
  fclose(f);
  if (!cur.empty()) clauses.push_back(cur);
  if (!sawP) fprintf(stderr, "gencnf: no p line in %s\n", path);
  return sawP;
}

// One to three changes on distinct clauses, each dropping a clause or
// negating one of its literals; the header names them by the clause numbers
// of the input, so a failing mutant says what made it.
static std::string mutate() {
  std::string what;
  std::vector<int> untouched; // input clause indices not yet changed
  for (size_t k = 0; k < clauses.size(); k++) untouched.push_back((int)k);
  std::vector<uint8_t> dropped(clauses.size(), 0);
  int changes = 1 + below(3);
  for (int i = 0; i < changes && !untouched.empty(); i++) {
    int at = below((int)untouched.size());
    int k = untouched[at];
    untouched.erase(untouched.begin() + at);
    char buf[96];
    if (coin() || clauses[k].empty()) {
      dropped[k] = 1;
      snprintf(buf, sizeof buf, "%sdropped clause %d", what.empty() ? "" : "; ",
               k + 1);
    } else {
      int j = below((int)clauses[k].size());
      clauses[k][j] = -clauses[k][j];
      snprintf(buf, sizeof buf, "%snegated literal %d of clause %d",
               what.empty() ? "" : "; ", j + 1, k + 1);
    }
    what += buf;
  }
  std::vector<Clause> kept;
  for (size_t k = 0; k < clauses.size(); k++)
    if (!dropped[k]) kept.push_back(clauses[k]);
  clauses = kept;
  return what.empty() ? "no clause to change" : what;
}

// ----------------------------------------------------------------- output

// The dup shape also varies the layout: a clause may run over two lines or
// share a line with the next. The layout has its own stream, so it never
// changes which clauses are drawn.
static void writeCnf(FILE *f, const std::string &header, bool oddLayout,
                     uint64_t seed) {
  fprintf(f, "c gencnf %s\n", header.c_str());
  fprintf(f, "p cnf %d %zu\n", nvars, clauses.size());
  rngState = seed ^ 0x5bd1e9955bd1e995ull;
  for (const Clause &c : clauses) {
    int r = oddLayout ? below(10) : 9;
    for (size_t k = 0; k < c.size(); k++) {
      fprintf(f, "%d", c[k]);
      fputc(r == 0 && k + 1 == c.size() / 2 ? '\n' : ' ', f);
    }
    fputs(r == 1 ? "0 " : "0\n", f);
  }
  if (oddLayout) fputc('\n', f);
}

static bool parseCount(const char *s, long max, long *v) {
  errno = 0;
  char *end;
  long x = strtol(s, &end, 10);
  if (errno || end == s || *end || x < 0 || x > max) return false;
  *v = x;
  return true;
}

// Default size of each shape: variables, and clauses per variable (0: the
// encoding fixes the count). Each ratio puts the default size near its
// threshold: a reference solver finds about half of seeds 1..40 satisfiable.
struct Shape {
  const char *name;
  int vars;
  double clausesPerVar;
};
// clang-format off
static const Shape kShapes[] = {{"ksat", 50, 4.3},     {"3sat", 50, 4.26},
                                {"uniform", 50, 0},
                                {"layered", 60, 2.8},  {"dup", 40, 5.25},
                                {"equiv", 60, 3.0},    {"xor", 60, 3.7},
                                {"pigeon", 30, 0},     {"colour", 60, 0},
                                {"binary-heavy", 80, 1.4}};
// clang-format on

static const Shape *findShape(const char *s) {
  for (const Shape &sh : kShapes)
    if (strcmp(s, sh.name) == 0) return &sh;
  return nullptr;
}

[[noreturn]] static void usageError(const char *what, const char *arg) {
  fprintf(stderr, "gencnf: %s%s\n%s", what, arg ? arg : "", kUsage);
  exit(1);
}

int main(int argc, char **argv) {
  uint64_t seed = 1;
  long vars = -1, count = -1, k = 3;
  const char *shape = "ksat", *outPath = nullptr, *mutateFrom = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strncmp(a, "--", 2) == 0 && findShape(a + 2)) {
      shape = a + 2;
      continue;
    }
    if (!v) usageError("missing value after ", a);
    i++;
    if (strcmp(a, "--seed") == 0) {
      errno = 0;
      char *end;
      seed = strtoull(v, &end, 10);
      if (errno || end == v || *end || *v == '-') usageError("bad --seed ", v);
    } else if (strcmp(a, "--vars") == 0) {
      if (!parseCount(v, 1000000, &vars) || vars < 1)
        usageError("bad --vars ", v);
    } else if (strcmp(a, "--clauses") == 0) {
      if (!parseCount(v, 100000000, &count)) usageError("bad --clauses ", v);
    } else if (strcmp(a, "--k") == 0) {
      if (!parseCount(v, 16, &k) || k < 2) usageError("bad --k ", v);
    } else if (strcmp(a, "--shape") == 0) {
      if (!findShape(v)) usageError("unknown shape ", v);
      shape = v;
    } else if (strcmp(a, "--out") == 0) {
      outPath = v;
    } else if (strcmp(a, "--mutate") == 0) {
      mutateFrom = v;
    } else {
      i--;
      usageError("unknown option ", a);
    }
  }

  rngState = seed;
  std::string header;
  if (mutateFrom) {
    if (!readCnf(mutateFrom)) return 1;
    header = "--mutate --seed " + std::to_string(seed) + ": " + mutate();
  } else {
    const Shape *sh = findShape(shape);
    nvars = (int)(vars > 0 ? vars : sh->vars);
    bool uniform = strcmp(shape, "uniform") == 0;
    double ratio = uniform ? thresholdRatio((int)k) : sh->clausesPerVar;
    if (count < 0 && ratio * nvars > 100000000.0)
      usageError("too many clauses by default; give --clauses", nullptr);
    int m = (int)(count >= 0 ? count : ratio * nvars + 0.5);
    if (strcmp(shape, "ksat") == 0) genKsat(m);
    if (strcmp(shape, "3sat") == 0) gen3sat(m);
    if (uniform) genUniform(m, (int)k);
    if (strcmp(shape, "layered") == 0) genLayered(m);
    if (strcmp(shape, "dup") == 0) genDup(m);
    if (strcmp(shape, "equiv") == 0) genEquiv(m);
    if (strcmp(shape, "xor") == 0) genXor(m);
    if (strcmp(shape, "binary-heavy") == 0) genBinaryHeavy(m);
    if (strcmp(shape, "pigeon") == 0) genPigeon();
    if (strcmp(shape, "colour") == 0) genColour();
    bool fixed = strcmp(shape, "pigeon") == 0 || strcmp(shape, "colour") == 0;
    if (!fixed && (int)clauses.size() > m) clauses.resize((size_t)m);
    header = "--shape " + std::string(shape) + " --seed " +
             std::to_string(seed) + " --vars " + std::to_string(nvars);
    if (uniform) header += " --k " + std::to_string(k);
    if (!fixed) header += " --clauses " + std::to_string(m);
  }

  FILE *f = outPath ? fopen(outPath, "w") : stdout;
  if (!f) {
    fprintf(stderr, "gencnf: cannot write %s: %s\n", outPath, strerror(errno));
    return 1;
  }
  writeCnf(f, header, !mutateFrom && strcmp(shape, "dup") == 0, seed);
  if (fflush(f) != 0 || (f != stdout && fclose(f) != 0)) {
    fprintf(stderr, "gencnf: cannot write %s\n", outPath ? outPath : "stdout");
    return 1;
  }
  return 0;
}
