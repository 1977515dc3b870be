// libtarvik through its C interface (the shared library, as a program links
// it): the states of the incremental interface and its edge cases; an
// incremental sequence of 1,000 solves whose every answer is the reference
// solver's, every model checked and every failed set refuted, with the
// process's memory after it against after the first solve; two solvers in
// one process, alternating and in two threads; the terminate callback and
// the time limit; the proof file over incremental solves, checked, and a
// proof file that cannot be written; learnt clauses; options, statistics,
// the memory limit and the errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/proof_check.h"
#include "support/support.h"
#include "tarvik/tarvik.h"

namespace {

// One handle, released at the end of its scope.
struct Solver {
  void *s = ipasir_init();
  Solver() = default;
  ~Solver() { ipasir_release(s); }
  Solver(const Solver &) = delete;
  Solver &operator=(const Solver &) = delete;
  void add(const std::vector<int> &clause) {
    for (int l : clause) ipasir_add(s, l);
    ipasir_add(s, 0);
  }
  void addAll(const Cnf &cnf) {
    for (const std::vector<int> &c : cnf) add(c);
  }
  int solve(const std::vector<int> &assumptions = {}) {
    for (int a : assumptions) ipasir_assume(s, a);
    return ipasir_solve(s);
  }
  // The model over variables 1 .. tarvik_vars, as its true literals.
  std::vector<int> model() const {
    std::vector<int> m;
    for (int v = 1; v <= tarvik_vars(s); v++) m.push_back(ipasir_val(s, v));
    return m;
  }
  std::vector<int> failed(const std::vector<int> &assumptions) const {
    std::vector<int> f;
    for (int a : assumptions)
      if (ipasir_failed(s, a)) f.push_back(a);
    return f;
  }
  int64_t stat(const char *name) const { return tarvik_statistic(s, name); }
};

int maxVar(const Cnf &cnf) {
  int n = 0;
  for (const std::vector<int> &c : cnf)
    for (int l : c) n = std::max(n, std::abs(l));
  return n;
}

// The reference solver's answer on the clauses with the literals as units.
int referenceOn(Cnf cnf, const std::vector<int> &units) {
  for (int u : units) cnf.push_back({u});
  int n = maxVar(cnf);
  for (int u : units) n = std::max(n, std::abs(u));
  return referenceAnswer(writeTempFile(cnfToText(cnf, std::max(n, 1))));
}

// Every clause holds in the model and so does every assumption.
bool modelHolds(const Cnf &cnf, const std::vector<int> &model,
                const std::vector<int> &assumptions) {
  if (!satisfies(cnf, model)) return false;
  for (int a : assumptions)
    if (std::find(model.begin(), model.end(), a) == model.end()) return false;
  return true;
}

// statm's resident pages, in kilobytes.
long residentKb() {
  long size = 0, resident = 0;
  FILE *f = fopen("/proc/self/statm", "r");
  if (f) {
    if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peakKb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A random clause of distinct variables.
std::vector<int> randomClause(std::mt19937_64 &rng, int nvars, int len) {
  std::vector<int> c;
  while ((int)c.size() < len) {
    int v = 1 + (int)(rng() % (uint64_t)nvars);
    bool seen = false;
    for (int l : c) seen |= std::abs(l) == v;
    if (!seen) c.push_back(rng() & 1 ? v : -v);
  }
  return c;
}

// What one step of a script does: the clauses it adds, then one solve under
// the assumptions.
struct Step {
  Cnf added;
  std::vector<int> assumptions;
};

// A script of incremental use over nvars variables: random 3-SAT below the
// threshold at first, a clause of 3 to 5 literals added now and then, and
// in the last tenth two of 3 literals a step, so that the problem ends
// unsatisfiable; up to 8 assumptions a solve (now and then a variable
// twice, either way).
std::vector<Step> script(uint64_t seed, int nvars, int steps) {
  std::mt19937_64 rng(seed);
  std::vector<Step> out((size_t)steps);
  for (int k = 0; k < 3 * nvars; k++)
    out[0].added.push_back(randomClause(rng, nvars, 3));
  for (int k = 0; k < steps; k++) {
    Step &st = out[(size_t)k];
    if (rng() % 4 == 0)
      st.added.push_back(randomClause(rng, nvars, 3 + (int)(rng() % 3)));
    if (k >= steps - steps / 10)
      for (int j = 0; j < 2; j++)
        st.added.push_back(randomClause(rng, nvars, 3));
    int n = (int)(rng() % 9);
    for (int k = 0; k < n; k++) {
      int v = 1 + (int)(rng() % (uint64_t)nvars);
      st.assumptions.push_back(rng() & 1 ? v : -v);
    }
    if (n > 0 && rng() % 16 == 0) st.assumptions.push_back(-st.assumptions[0]);
  }
  return out;
}

// What a run of a script gave: each answer with its model or failed set,
// and the counters at the end.
struct Trace {
  std::vector<std::vector<int>> answers;
  std::vector<int64_t> stats;
  bool operator==(const Trace &o) const {
    return answers == o.answers && stats == o.stats;
  }
};

void runStep(Solver &s, const Step &st, Trace &t) {
  s.addAll(st.added);
  int r = s.solve(st.assumptions);
  std::vector<int> row{r};
  std::vector<int> more = r == 10   ? s.model()
                          : r == 20 ? s.failed(st.assumptions)
                                    : std::vector<int>{};
  row.insert(row.end(), more.begin(), more.end());
  t.answers.push_back(row);
}

void finish(const Solver &s, Trace &t) {
  for (int k = 0; const char *name = tarvik_statistic_name(k); k++)
    t.stats.push_back(s.stat(name));
}

Trace runAlone(const std::vector<Step> &steps) {
  Solver s;
  Trace t;
  for (const Step &st : steps) runStep(s, st, t);
  finish(s, t);
  return t;
}

TEST(Library, SignatureAndVersion) {
  EXPECT_EQ(std::string(ipasir_signature()),
            std::string("tarvik-lookahead ") + TARVIK_PROJECT_VERSION);
  EXPECT_EQ(std::string(tarvik_version()), TARVIK_PROJECT_VERSION);
}

// The answers of small problems at the edges, with the failed sets: the
// assumptions the refutation rests on, never one that was not assumed.
TEST(Library, EdgeCasesOfTheInterface) {
  struct Case {
    const char *name;
    Cnf cnf;
    std::vector<int> assumptions;
    int answer;
    std::vector<int> failed; // exactly these of the assumptions
  };
  const Case cases[] = {
      {"no clause", {}, {}, 10, {}},
      {"no clause, an assumption", {}, {-4}, 10, {}},
      {"the empty clause", {{}}, {}, 20, {}},
      {"the empty clause, an assumption", {{1}, {}}, {1}, 20, {}},
      {"a tautology only", {{1, -1}}, {-1}, 10, {}},
      {"units that clash", {{1}, {-1}}, {}, 20, {}},
      {"an assumption against a unit", {{2}, {1, 3}}, {-2}, 20, {-2}},
      {"an assumption and its complement", {{1, 2}}, {3, -3}, 20, {3, -3}},
      {"an assumption implied false", {{-1, 2}, {-2, 3}}, {1, -3}, 20, {1, -3}},
      {"an assumption twice", {{1, 2}}, {-1, -1}, 10, {}},
      {"a literal repeated in a clause", {{1, 1, -2}, {2}}, {}, 10, {}},
  };
  for (const Case &c : cases) {
    Solver s;
    s.addAll(c.cnf);
    int r = s.solve(c.assumptions);
    EXPECT_EQ(r, c.answer) << c.name;
    if (r == 10) {
      EXPECT_TRUE(modelHolds(c.cnf, s.model(), c.assumptions)) << c.name;
      EXPECT_EQ(
          ipasir_failed(s.s, c.assumptions.empty() ? 1 : c.assumptions[0]), 0)
          << c.name << ": failed answers only after 20";
    }
    if (r == 20) {
      EXPECT_EQ(s.failed(c.assumptions), c.failed) << c.name;
      EXPECT_EQ(ipasir_val(s.s, 1), 0) << c.name << ": val answers after 10";
    }
  }
}

// val and failed answer only in their states: a clause or an assumption
// after a solve goes back to INPUT. Calls on a null handle do nothing, and
// a literal out of the engine's range is an error, not a crash.
TEST(Library, StatesAndMisuse) {
  Solver s;
  s.add({1, 2});
  EXPECT_EQ(ipasir_val(s.s, 1), 0) << "before any solve";
  ASSERT_EQ(s.solve(), 10);
  EXPECT_NE(ipasir_val(s.s, 2), 0);
  EXPECT_EQ(ipasir_val(s.s, 0), 0);
  EXPECT_EQ(ipasir_val(s.s, INT32_MIN), 0);
  EXPECT_EQ(ipasir_val(s.s, 99), -99) << "a variable the solver never saw";
  EXPECT_EQ(ipasir_val(s.s, -99), 99) << "is false, either way asked";
  ipasir_assume(s.s, -1);
  EXPECT_EQ(ipasir_val(s.s, 2), 0) << "an assumption leaves the SAT state";
  ASSERT_EQ(s.solve(), 10) << "under the assumption -1";
  EXPECT_EQ(ipasir_val(s.s, 1), -1);
  EXPECT_EQ(ipasir_val(s.s, 2), 2);
  EXPECT_EQ(ipasir_val(s.s, -2), 2) << "val(-lit) is lit when -lit is false";
  ASSERT_EQ(s.solve({-2}), 10) << "-1 held for one solve only";
  EXPECT_EQ(ipasir_val(s.s, 1), 1);
  s.add({-1});
  ASSERT_EQ(s.solve({-2}), 20);
  EXPECT_EQ(ipasir_failed(s.s, -2), 1);
  EXPECT_EQ(ipasir_failed(s.s, 2), 0) << "never assumed";
  s.add({3});
  EXPECT_EQ(ipasir_failed(s.s, -2), 0) << "a clause leaves the UNSAT state";

  ipasir_add(nullptr, 1);
  ipasir_assume(nullptr, 1);
  EXPECT_EQ(ipasir_solve(nullptr), 0);
  EXPECT_EQ(ipasir_val(nullptr, 1), 0);
  EXPECT_EQ(ipasir_failed(nullptr, 1), 0);
  ipasir_set_terminate(nullptr, nullptr, nullptr);
  ipasir_set_learn(nullptr, nullptr, 2, nullptr);
  ipasir_release(nullptr);
  EXPECT_EQ(tarvik_set_time_limit(nullptr, 1), -1);
  EXPECT_EQ(tarvik_vars(nullptr), 0);

  for (int bad : {INT32_MIN, INT32_MAX}) {
    for (bool asAssumption : {false, true}) {
      Solver t;
      t.add({1, 2});
      if (asAssumption)
        ipasir_assume(t.s, bad);
      else
        t.add({bad, 1});
      EXPECT_EQ(ipasir_solve(t.s), 0)
          << bad << (asAssumption ? " assumed" : "");
      EXPECT_NE(std::string(tarvik_error(t.s)), "") << bad;
      EXPECT_EQ(ipasir_solve(t.s), 0) << "an engine error stays";
    }
  }
}

// A solve refused before the engine starts (inside a clause, with the proof
// lost) takes its assumptions away as any solve does: once the clause is
// ended the next solve answers without them, and a solver that refuses
// every solve keeps none of what it was given for them.
TEST(Library, RefusedSolvesDropTheirAssumptions) {
  Solver open;
  open.add({1, 2});
  ipasir_assume(open.s, -1);
  ipasir_assume(open.s, -2);
  ipasir_add(open.s, 3);
  EXPECT_EQ(ipasir_solve(open.s), 0) << "solve inside a clause";
  EXPECT_NE(std::string(tarvik_error(open.s)), "");
  ipasir_add(open.s, 0);
  ASSERT_EQ(open.solve(), 10)
      << "the clause ended, the assumptions gone: " << tarvik_error(open.s);
  EXPECT_STREQ(tarvik_error(open.s), "");
  EXPECT_TRUE(modelHolds({{1, 2}, {3}}, open.model(), {}));

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Solver lost;
  lost.addAll(pigeonHole(8, 7));
  ASSERT_EQ(tarvik_set_proof(lost.s, "/dev/full", 0), 0);
  ASSERT_EQ(lost.solve(), 0);
  long beforeKb = residentKb();
  for (int round = 0; round < 50; round++) {
    for (int v = 1; v <= 20000; v++) ipasir_assume(lost.s, v);
    ASSERT_EQ(ipasir_solve(lost.s), 0);
  }
  long grownKb = residentKb() - beforeKb;
  printf("resident memory grew by %ld kB over 1,000,000 assumptions\n",
         grownKb);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(grownKb, 1024) << "the assumptions of refused solves are kept";
#endif
}

// The incremental sequence: 1,000 solves, clauses added between them and
// new assumptions each time. Each answer is the reference solver's on the
// same clauses with the assumptions as units; each model satisfies all the
// clauses and the assumptions; each failed set is a subset of the
// assumptions that the reference refutes with the clauses alone. The
// process's resident memory after the last solve stays within twice that
// after the first and 4 MB.
TEST(Library, ThousandIncrementalSolvesAgreeWithTheReference) {
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  const int nvars = 100;
  std::vector<Step> steps = script(20240607, nvars, 1000);
  Solver s;
  Cnf all;
  int counts[3] = {0, 0, 0}; // 10, 20 under assumptions, 20 for good
  long firstKb = 0;
  for (size_t k = 0; k < steps.size(); k++) {
    const Step &st = steps[k];
    s.addAll(st.added);
    all.insert(all.end(), st.added.begin(), st.added.end());
    int r = s.solve(st.assumptions);
    if (k == 0) firstKb = residentKb();
    ASSERT_TRUE(r == 10 || r == 20)
        << "solve " << k << ": " << r << " " << tarvik_error(s.s);
    ASSERT_EQ(r, referenceOn(all, st.assumptions)) << "solve " << k;
    if (r == 10) {
      ASSERT_TRUE(modelHolds(all, s.model(), st.assumptions)) << "solve " << k;
      counts[0]++;
      continue;
    }
    std::vector<int> failed = s.failed(st.assumptions);
    ASSERT_EQ(referenceOn(all, failed), 20)
        << "solve " << k << ": the failed assumptions alone are refuted";
    counts[failed.empty() ? 2 : 1]++;
  }
  long lastKb = residentKb();
  printf("answers: %d satisfiable, %d refuted under assumptions, %d with "
         "none needed\nresident memory: %ld kB after the first solve, %ld kB "
         "after the last; peak %ld kB\n",
         counts[0], counts[1], counts[2], firstKb, lastKb, peakKb());
  EXPECT_GT(counts[0], 200) << "the script's answers are mixed";
  EXPECT_GT(counts[1], 150);
  EXPECT_GT(counts[2], 0) << "it ends refuted by the clauses alone";
  EXPECT_LT(counts[2], 100);
  EXPECT_EQ(s.stat("solves"), 1000);
#if defined(__SANITIZE_ADDRESS__)
  printf("(not bounded under the address sanitizer, which holds freed "
         "memory back)\n");
#else
  EXPECT_LT(lastKb, 2 * firstKb + 4096);
#endif
}

// Two solvers in one process share nothing: driven step by step in turn,
// and in two threads at once, each gives what it gives alone, answers,
// models, failed sets and counters alike.
TEST(Library, TwoSolversAlternatingAndInThreads) {
  std::vector<Step> a = script(1, 60, 150), b = script(2, 80, 150);
  Trace aloneA = runAlone(a), aloneB = runAlone(b);
  ASSERT_FALSE(aloneA == aloneB);
  {
    Solver p, q;
    Trace ta, tb;
    for (size_t k = 0; k < a.size(); k++) {
      runStep(p, a[k], ta);
      runStep(q, b[k], tb);
    }
    finish(p, ta);
    finish(q, tb);
    EXPECT_TRUE(ta == aloneA) << "alternating, the first";
    EXPECT_TRUE(tb == aloneB) << "alternating, the second";
  }
  Trace ta, tb;
  std::thread first([&] { ta = runAlone(a); });
  std::thread second([&] { tb = runAlone(b); });
  first.join();
  second.join();
  EXPECT_TRUE(ta == aloneA) << "in threads, the first";
  EXPECT_TRUE(tb == aloneB) << "in threads, the second";
}

struct Countdown {
  int left, calls = 0;
  static int fn(void *data) {
    Countdown *c = (Countdown *)data;
    c->calls++;
    return --c->left <= 0;
  }
};

double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// A stop asked by the terminate callback or the time limit ends a solve
// with 0 and no error; the next solve, without them, answers.
TEST(Library, TerminateAndTimeLimit) {
  Cnf hard = pigeonHole(12, 11);
  {
    Solver s;
    s.addAll(hard);
    Countdown c{3};
    ipasir_set_terminate(s.s, &c, Countdown::fn);
    EXPECT_EQ(s.solve(), 0);
    EXPECT_EQ(c.calls, 3) << "polled until it asked";
    EXPECT_STREQ(tarvik_error(s.s), "");
    ipasir_set_terminate(s.s, nullptr, nullptr);
    s.add({1});
    s.add({-1});
    EXPECT_EQ(s.solve(), 20) << "with the callback gone";
  }
  {
    Solver s;
    s.addAll(hard);
    ASSERT_EQ(tarvik_set_time_limit(s.s, 0.2), 0);
    for (int round = 0; round < 2; round++) {
      double t0 = threadSeconds();
      EXPECT_EQ(s.solve(), 0);
      double used = threadSeconds() - t0;
      EXPECT_GE(used, 0.2) << "solve " << round << ": the limit is per solve";
      EXPECT_LT(used, 1.0) << "the limit is seen soon after it is up";
      EXPECT_STREQ(tarvik_error(s.s), "");
    }
    EXPECT_EQ(s.solve({1, -1}), 20);
    EXPECT_EQ(tarvik_set_time_limit(s.s, -1), -1);
    EXPECT_NE(std::string(tarvik_error(s.s)), "");
    EXPECT_EQ(tarvik_set_time_limit(s.s, std::nan("")), -1);
    EXPECT_EQ(tarvik_set_time_limit(s.s, 0), 0) << "0 removes it";
    EXPECT_STREQ(tarvik_error(s.s), "");
  }
}

// Incremental solves with a proof file: clauses added after solves,
// assumptions refuted on the way, until the clauses alone are refuted. The
// file is then a refutation of all the clauses added, for both checkers,
// in either format.
TEST(Library, ProofOverIncrementalSolvesIsChecked) {
  for (int binary : {0, 1}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    std::string dir = makeTempDir();
    std::string proof = dir + "/proof.drat";
    std::mt19937_64 rng(77);
    const int nvars = 50;
    Solver s;
    ASSERT_EQ(tarvik_set_proof(s.s, proof.c_str(), binary), 0)
        << tarvik_error(s.s);
    Cnf all;
    int answers[21] = {0};
    for (int round = 0; round < 400; round++) {
      Cnf more;
      for (int k = 0; k < (round == 0 ? 150 : 2); k++)
        more.push_back(randomClause(rng, nvars, 3));
      s.addAll(more);
      all.insert(all.end(), more.begin(), more.end());
      std::vector<int> assumed = {(int)(1 + rng() % nvars),
                                  -(int)(1 + rng() % nvars)};
      int r = s.solve(assumed);
      ASSERT_TRUE(r == 10 || r == 20) << tarvik_error(s.s);
      answers[r]++;
      if (r == 20 && s.failed(assumed).empty()) break;
      if (s.solve() == 20) break;
    }
    ASSERT_EQ(s.solve(), 20) << "the clauses became unsatisfiable";
    EXPECT_GT(answers[10], 0);
    EXPECT_GT(answers[20], 0);
    EXPECT_GT(s.stat("leaves"), 10) << "refuted by search";
    std::string cnf = dir + "/all.cnf";
    FILE *f = fopen(cnf.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(cnfToText(all, nvars).c_str(), f);
    fclose(f);
    EXPECT_EQ(proofRejection(cnf, proof, {"library_test", "proof"}), "");
    EXPECT_EQ(tarvik_set_proof(s.s, proof.c_str(), binary), -1)
        << "only before the first solve";
  }
}

// A proof file that cannot be opened is refused and leaves the solver as it
// was; one that cannot be written ends the solve with 0 and its cause.
TEST(Library, ProofFileFaults) {
  Solver s;
  s.addAll(pigeonHole(5, 4));
  EXPECT_EQ(tarvik_set_proof(s.s, "/nonexistent/dir/proof", 0), -1);
  EXPECT_NE(std::string(tarvik_error(s.s)).find("/nonexistent/dir/proof"),
            std::string::npos)
      << tarvik_error(s.s);
  EXPECT_EQ(tarvik_set_proof(s.s, "", 0), -1);
  EXPECT_EQ(s.solve(), 20) << "no proof, as before";

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Solver full;
  full.addAll(pigeonHole(8, 7));
  ASSERT_EQ(tarvik_set_proof(full.s, "/dev/full", 0), 0);
  EXPECT_EQ(full.solve(), 0);
  EXPECT_NE(std::string(tarvik_error(full.s)).find("could not be written"),
            std::string::npos)
      << tarvik_error(full.s);
  EXPECT_EQ(full.solve(), 0) << "the proof is lost for good";
}

struct Learnt {
  Cnf clauses;
  static void fn(void *data, int32_t *clause) {
    std::vector<int> c;
    while (*clause) c.push_back(*clause++);
    ((Learnt *)data)->clauses.push_back(c);
  }
};

// The learn callback gets clauses of at most max_length literals, each
// implied by the clauses (the reference refutes the clauses with its
// complement), with or without a proof file beside it; max_length -1 gets
// none.
TEST(Library, LearntClausesAreImplied) {
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  Cnf cnf = randomCnf(5, 70, 300, 3, 3);
  for (int maxLength : {-1, 0, 2, 3}) {
    for (bool withProof : {false, true}) {
      SCOPED_TRACE("max_length " + std::to_string(maxLength) +
                   (withProof ? " with a proof" : ""));
      Solver s;
      Learnt learnt;
      ipasir_set_learn(s.s, &learnt, maxLength, Learnt::fn);
      std::string dir = makeTempDir();
      if (withProof) {
        ASSERT_EQ(tarvik_set_proof(s.s, (dir + "/p").c_str(), 0), 0);
      }
      s.addAll(cnf);
      int r = s.solve();
      ASSERT_EQ(r, referenceOn(cnf, {}));
      EXPECT_EQ(s.stat("learned"), (int64_t)learnt.clauses.size());
      if (maxLength < 0) {
        EXPECT_TRUE(learnt.clauses.empty());
        continue;
      }
      if (maxLength >= 2) {
        EXPECT_GT(learnt.clauses.size(), 5u);
      }
      std::set<std::vector<int>> distinct;
      for (const std::vector<int> &c : learnt.clauses) {
        EXPECT_LE((int)c.size(), maxLength);
        distinct.insert(c);
      }
      int checked = 0;
      for (const std::vector<int> &c : distinct) {
        if (c.empty() || checked++ == 25) continue;
        std::vector<int> complement;
        for (int l : c) complement.push_back(-l);
        EXPECT_EQ(referenceOn(cnf, complement), 20)
            << "learnt " << testing::PrintToString(c);
      }
    }
  }
}

// The switches by name, their ranges, and what they do to the counters;
// the statistics' names; the memory limit.
TEST(Library, OptionsStatisticsAndMemoryLimit) {
  struct Row {
    const char *name;
    int value;
    int status;
  };
  const Row rows[] = {
      {"double-lookahead", 0, 0},
      {"double-lookahead", 1, 0},
      {"double-lookahead", 2, -1},
      {"local-learning", 0, 0},
      {"necessary", -1, -1},
      {"jump-depth", -1, 0},
      {"jump-depth", 16, 0},
      {"jump-depth", 17, -1},
      {"jump", 1, -1},
      {"", 0, -1},
  };
  Solver s;
  for (const Row &row : rows) {
    int before = -2;
    bool known = tarvik_get_option(s.s, row.name, &before) == 0;
    EXPECT_EQ(tarvik_set_option(s.s, row.name, row.value), row.status)
        << row.name << " " << row.value;
    std::string error = tarvik_error(s.s);
    int now = -2;
    tarvik_get_option(s.s, row.name, &now);
    if (row.status == 0) {
      EXPECT_EQ(now, row.value) << row.name;
      EXPECT_EQ(error, "") << row.name;
    } else {
      EXPECT_NE(error, "") << row.name;
      if (known) {
        EXPECT_EQ(now, before) << row.name << ": left as it was";
      }
    }
  }
  EXPECT_EQ(tarvik_set_option(s.s, nullptr, 1), -1);
  int value;
  EXPECT_EQ(tarvik_get_option(s.s, "jump", &value), -1);
  ASSERT_EQ(tarvik_get_option(s.s, "necessary", &value), 0);
  EXPECT_EQ(tarvik_get_option(s.s, "necessary", nullptr), -1);
  EXPECT_NE(std::string(tarvik_error(s.s)), "") << "a refusal says why";

  std::vector<std::string> names;
  for (int k = 0; const char *name = tarvik_statistic_name(k); k++)
    names.push_back(name);
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(tarvik_statistic_name(-1), nullptr);
  EXPECT_EQ(s.stat("no such counter"), -1);
  EXPECT_EQ(s.stat(nullptr), -1);

  Cnf cnf = randomCnf(9, 120, 511, 3, 3);
  int64_t doubles[2];
  for (int on : {0, 1}) {
    Solver t;
    ASSERT_EQ(tarvik_set_option(t.s, "double-lookahead", on), 0);
    t.addAll(cnf);
    ASSERT_NE(t.solve(), 0);
    for (const std::string &name : names)
      EXPECT_GE(t.stat(name.c_str()), 0) << name;
    EXPECT_GT(t.stat("nodes"), 0);
    EXPECT_GT(t.stat("lookaheads"), t.stat("nodes"));
    doubles[on] = t.stat("double_lookaheads");
  }
  EXPECT_EQ(doubles[0], 0) << "switched off";
  EXPECT_GT(doubles[1], 0);

  Solver small;
  small.addAll(cnf);
  ASSERT_EQ(tarvik_set_memory_limit(small.s, 1000), 0);
  EXPECT_EQ(small.solve(), 0);
  EXPECT_NE(std::string(tarvik_error(small.s)), "");
}

} // namespace

// A clause naming one huge variable is refused by the memory limit before
// its blocks are taken: the limit bounds what the process grows by, not
// only what the search's structures would take.
TEST(Library, HugeVariableIsRefusedBeforeItsBlocks) {
  EXPECT_EXIT(
      {
        long before = peakKb();
        Solver s;
        if (tarvik_set_memory_limit(s.s, 64ull << 20) != 0) _exit(2);
        s.add({1, 100000000});
        int r = s.solve();
        long grownKb = peakKb() - before;
        fprintf(stderr, "solve %d, peak grew by %ld kB, error \"%s\"\n", r,
                grownKb, tarvik_error(s.s));
        _exit(r == 0 && tarvik_error(s.s)[0] && grownKb < 128 * 1024 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "solve 0");
}
