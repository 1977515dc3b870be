// Developer tools: checkmodel accepts exactly the outputs whose model
// satisfies every clause, with a one-line reason for each rejection; gencnf
// is reproducible, writes valid DIMACS with matching p line counts for every
// shape, gives each shape its structure, and mutates a file in a few
// recorded changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/support.h"

// Runs the two command-line programs as child processes and judges them from outside, by exit
// status, standard output and standard error. The checkmodel tests pair small hand-written
// formulas with solver outputs and compare the messages word for word. The gencnf tests that look
// at content pass the output through parseDimacs, which checks validity, and then count over the
// parsed clauses with helpers such as withLength and equivalences. The programs are taken from
// TARVIK_TOOLS_DIR and must be there before the tests run.
static std::string tool(const std::string &name) {
  return std::string(TARVIK_TOOLS_DIR) + "/" + name;
}

// ---------------------------------------------------------------- checkmodel

// Three clauses: (1 -2 3) over two lines, (-1 2), (-3 4 -1); the trailer after
// "%" would be an empty clause if it were read.
static const char *kModelCnf = "c a comment line\n"
                               "p cnf 4 3\n"
                               "1 -2\n"
                               "3 0\n"
                               "-1 2 0\n"
                               "c a comment between clauses\n"
                               "-3 4 -1 0\n"
                               "%\n"
                               "0\n";

struct ModelCase {
  const char *name;
  const char *output;
  int status;
  const char *reason; // on standard error; "" when accepted
};

// clang-format off
static const ModelCase kModels[] = {
    {"one v line", "s SATISFIABLE\nv 1 2 -3 4 0\n", 0, ""},
    {"several v lines", "c solved\ns SATISFIABLE\nv 1\nv 2 -3\nv 4 0\n", 0, ""},
    {"unneeded variable left out", "s SATISFIABLE\nv 1 2 4 0\n", 0, ""},
    {"clause false", "s SATISFIABLE\nv 1 -2 3 -4 0\n", 1,
     "checkmodel: clause 2 (line 5) is false in the model: -1 2 0\n"},
    {"needed variable left out", "s SATISFIABLE\nv 2 -3 0\n", 1,
     "checkmodel: clause 1 (line 3) is false in the model: 1 -2 3 0\n"},
    {"literal and complement", "s SATISFIABLE\nv 1 2 -1 4 0\n", 1,
     "checkmodel: model holds both 1 and -1\n"},
    {"no s line", "v 1 2 -3 4 0\n", 1,
     "checkmodel: no s line in the solver output\n"},
    {"unsatisfiable", "s UNSATISFIABLE\n", 1,
     "checkmodel: status is UNSATISFIABLE, not SATISFIABLE\n"},
    {"unknown", "s UNKNOWN\nv 1 2 -3 4 0\n", 1,
     "checkmodel: status is UNKNOWN, not SATISFIABLE\n"},
    {"no v line", "s SATISFIABLE\n", 1,
     "checkmodel: no v line in the solver output\n"},
    {"literal out of range", "s SATISFIABLE\nv 1 2 5 0\n", 1,
     "checkmodel: model literal 5 outside 1..4\n"},
    {"two statuses", "s SATISFIABLE\ns UNSATISFIABLE\nv 1 2 4 0\n", 1,
     "checkmodel: output has two status lines: SATISFIABLE and UNSATISFIABLE\n"},
    {"model after its 0", "s SATISFIABLE\nv 1 2 0\nv 4 0\n", 1,
     "checkmodel: output line 3: model goes on after its 0\n"},
};
// clang-format on

TEST(Checkmodel, JudgesSolverOutputs) {
  std::string dir = makeTempDir();
  std::string cnf = dir + "/p.cnf";
  FILE *f = fopen(cnf.c_str(), "w");
  fputs(kModelCnf, f);
  fclose(f);
  // The model 1 2 4 may leave out variable 3 because 1, 2 and 4 each satisfy a clause. With 2 -3
  // the missing variable 1 satisfies neither sign, so (1 -2 3) has no true literal and the output
  // is rejected.
  for (const ModelCase &c : kModels) {
    SCOPED_TRACE(c.name);
    std::string out = writeTempFile(c.output, "out.txt");
    RunResult r = runProgram({tool("checkmodel"), cnf, out}, dir);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, c.reason);
    if (c.status == 0) {
      EXPECT_EQ(r.out, "checkmodel: all 3 clauses satisfied\n");
    }
  }
}

TEST(Checkmodel, ReadsOutputFromStandardInput) {
  std::string cnf = writeTempFile(kModelCnf, "p.cnf");
  std::string good = writeTempFile("s SATISFIABLE\nv 1 2 -3 4 0\n");
  // Here 1, -2 and 3 are all false, while -1 satisfies the other two clauses, so clause 1 is the
  // one to be named.
  std::string bad = writeTempFile("s SATISFIABLE\nv -1 2 -3 0\n");
  // The words after the script become $0, $1 and $2: the tool, the formula and the file redirected
  // to standard input. Passing them as quoted parameters keeps the shell from splitting the paths.
  // The "-" stands where the output file name would go.
  RunResult r = runProgram({"/bin/sh", "-c", "\"$0\" \"$1\" - < \"$2\"",
                            tool("checkmodel"), cnf, good},
                           "/tmp");
  EXPECT_EQ(r.status, 0) << r.err;
  r = runProgram({"/bin/sh", "-c", "\"$0\" \"$1\" - < \"$2\"",
                  tool("checkmodel"), cnf, bad},
                 "/tmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "checkmodel: clause 1 (line 3) is false in the model: 1 -2 3 0\n");
}

TEST(Checkmodel, RefusesBadInputAndPrintsUsage) {
  // This output is well formed, so the rejections below come from the formula file.
  std::string out = writeTempFile("s SATISFIABLE\nv 1 0\n");
  struct Bad {
    const char *cnf;
    const char *reason; // after "checkmodel: <path>"
  };
  // A fault on one line is reported with its line number, but a missing p line belongs to the
  // whole file and has none.
  const Bad bad[] = {{"p cnf 2 1\n1 x 0\n", ":2: not a literal: x\n"},
                     {"p cnf 2 1\n1 3 0\n", ":2: literal 3 outside 1..2\n"},
                     {"1 2 0\n", ":1: clause before the p line\n"},
                     {"c only a comment\n", ": no p line\n"}};
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.cnf);
    std::string cnf = writeTempFile(b.cnf, "p.cnf");
    RunResult r = runProgram({tool("checkmodel"), cnf, out}, "/tmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "checkmodel: " + cnf + b.reason);
  }
  RunResult h = runProgram({tool("checkmodel"), "-h"}, "/tmp");
  EXPECT_EQ(h.status, 0);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. Help
  // asked for goes to standard output with status 0; a call without arguments gets the usage on
  // standard error with status 1.
  EXPECT_EQ(h.out.rfind("usage: checkmodel FILE.cnf SOLVER_OUTPUT", 0), 0u);
  RunResult none = runProgram({tool("checkmodel")}, "/tmp");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.rfind("usage: checkmodel", 0), 0u);
}

// -------------------------------------------------------------------- gencnf

// A DIMACS text as the solver's reader takes it: comments, then the p line,
// then 0-terminated clauses free to span or share lines.
struct Dimacs {
  // Set only after the last check in parseDimacs, so an early return leaves it false with the
  // reason in error.
  bool ok = false;
  std::string error;
  std::string header; // the first comment line
  // Stays -1 until a p line is read; parseDimacs uses this to detect a second p line, a clause
  // that comes too early and a missing p line.
  int vars = -1;
  long declared = -1;
  Cnf clauses;
};

// Goes line by line to recognise comments and the p line, but collects literals in cur across
// lines until a 0 closes the clause. So "1 -2" followed by "3 0" gives the single clause {1, -2,
// 3}.
static Dimacs parseDimacs(const std::string &text) {
  Dimacs d;
  // Returns a copy of d, so that each check can record its reason and leave the parser in one
  // statement.
  auto fail = [&d](const std::string &why) {
    d.error = why;
    return d;
  };
  std::istringstream in(text);
  std::string line;
  std::vector<int> cur;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == 'c') {
      // Later comments are dropped; the mutation test reads the recorded changes from this first
      // one.
      if (d.header.empty()) d.header = line;
      continue;
    }
    if (line[0] == 'p') {
      if (d.vars >= 0) return fail("second p line");
      if (sscanf(line.c_str(), "p cnf %d %ld", &d.vars, &d.declared) != 2)
        return fail("bad p line: " + line);
      continue;
    }
    if (d.vars < 0) return fail("clause before the p line");
    std::istringstream ls(line);
    std::string w;
    while (ls >> w) {
      int l = std::stoi(w);
      if (l == 0) {
        // A 0 with no literal before it is refused, so a shape that wrote an empty clause would
        // fail the validity tests.
        if (cur.empty()) return fail("empty clause");
        d.clauses.push_back(cur);
        cur.clear();
      } else if (abs(l) > d.vars) {
        return fail("literal out of range: " + w);
      } else {
        cur.push_back(l);
      }
    }
  }
  // Literals still in cur at the end of the text belong to a clause that was not closed.
  if (!cur.empty()) return fail("last clause without 0");
  if (d.vars < 0) return fail("no p line");
  if (d.declared != (long)d.clauses.size())
    return fail("p line says " + std::to_string(d.declared) +
                " clauses, file has " + std::to_string(d.clauses.size()));
  d.ok = true;
  return d;
}

static RunResult gencnf(const std::vector<std::string> &args) {
  std::vector<std::string> argv{tool("gencnf")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, "/tmp");
}

// Each name works both as the value of --shape and, with "--" in front, as an option of its own;
// the tests use both forms.
static const char *const kShapes[] = {
    "ksat",  "3sat", "uniform", "layered", "dup",
    "equiv", "xor",  "pigeon",  "colour",  "binary-heavy"};

TEST(Gencnf, EveryShapeIsValidDimacs) {
  for (const char *shape : kShapes) {
    for (const char *vars : {"", "1", "2", "7", "120"}) {
      for (const char *seed : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string(shape) + " vars " + vars + " seed " + seed);
        std::vector<std::string> args{"--shape", shape, "--seed", seed};
        // Without the option the shape's default size is tested. Sizes 1 and 2 matter because they
        // cannot supply three distinct variables for a clause.
        if (*vars) args.insert(args.end(), {"--vars", vars});
        RunResult r = gencnf(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Dimacs d = parseDimacs(r.out);
        EXPECT_TRUE(d.ok) << d.error << "\n" << r.out;
        EXPECT_FALSE(d.clauses.empty());
        // These two shapes have a variable for each pigeon and hole or each vertex and colour, so
        // the total is a product and a request such as 7 cannot be met exactly.
        if (*vars && std::string(shape) != "pigeon" &&
            std::string(shape) != "colour") {
          EXPECT_EQ(d.vars, atoi(vars));
        }
      }
    }
  }
}

TEST(Gencnf, ClauseCountIsExactWhereItIsFree) {
  for (const char *shape : kShapes) {
    if (std::string(shape) == "pigeon" || std::string(shape) == "colour")
      continue;
    // With 0 the result must still be valid: a p line that declares no clauses and none after it.
    for (const char *m : {"0", "1", "5", "333"}) {
      SCOPED_TRACE(std::string(shape) + " clauses " + m);
      RunResult r = gencnf({"--shape", shape, "--clauses", m, "--vars", "30"});
      ASSERT_EQ(r.status, 0) << r.err;
      Dimacs d = parseDimacs(r.out);
      EXPECT_TRUE(d.ok) << d.error;
      // The ok check has already compared the declared count with the clauses present, so this
      // ties both to the request.
      EXPECT_EQ(d.declared, atol(m));
    }
  }
}

TEST(Gencnf, SameSeedSameBytes) {
  std::string dir = makeTempDir();
  for (const char *shape : kShapes) {
    SCOPED_TRACE(shape);
    RunResult a = gencnf({"--shape", shape, "--seed", "77"});
    // The same request in the other option order and with the short form of the shape, which must
    // not affect the random draws.
    RunResult b = gencnf({"--seed", "77", std::string("--") + shape});
    std::string path = dir + "/" + shape + ".cnf";
    RunResult c = gencnf({"--shape", shape, "--seed", "77", "--out", path});
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(readFile(path), a.out);
    if (std::string(shape) == "pigeon") continue; // the encoding is fixed
    RunResult other = gencnf({"--shape", shape, "--seed", "78"});
    EXPECT_NE(other.out, a.out);
  }
}

// Looks for the same literal with the same sign; a variable present in both signs is left to
// isTautology.
static bool hasRepeatedLiteral(const std::vector<int> &c) {
  for (size_t i = 0; i < c.size(); i++)
    for (size_t j = i + 1; j < c.size(); j++)
      if (c[i] == c[j]) return true;
  return false;
}
static bool isTautology(const std::vector<int> &c) {
  for (size_t i = 0; i < c.size(); i++)
    for (size_t j = i + 1; j < c.size(); j++)
      if (c[i] == -c[j]) return true;
  return false;
}
// Takes a copy, so the caller's literal order survives. The result serves as a map key under which
// clauses with the same literals in another order are equal.
static std::vector<int> sorted(std::vector<int> c) {
  std::sort(c.begin(), c.end());
  return c;
}
static int withLength(const Cnf &cnf, size_t n) {
  return (int)std::count_if(cnf.begin(), cnf.end(),
                            [n](const auto &c) { return c.size() == n; });
}
// Clauses (-a b) whose partner (a -b) is present too: halves of equivalences
// a == b. With a guard, the clauses are (g -a b) and (g a -b), g first and
// a variable above minGuard.
static int equivalences(const Cnf &cnf, size_t guards, int minGuard = 0) {
  std::map<std::vector<int>, int> seen;
  for (const auto &c : cnf) seen[sorted(c)]++;
  int n = 0;
  for (const auto &c : cnf) {
    // guards is 0 for plain pairs and 1 for guarded ones, and is also the index of the first
    // literal after the guard.
    if (c.size() != 2 + guards) continue;
    if (guards && abs(c[0]) < minGuard) continue;
    std::vector<int> d = c;
    // Negating both literals after the guard gives the partner: {9, -1, 2} becomes {9, 1, -2},
    // looked up as {-2, 1, 9}. Each half finds the other, so one equivalence adds 2 to the count.
    d[guards] = -d[guards];
    d[guards + 1] = -d[guards + 1];
    if (seen.count(sorted(d))) n++;
  }
  return n;
}

TEST(Gencnf, ShapesHaveTheirStructure) {
  auto cnf = [](const std::vector<std::string> &args) {
    RunResult r = gencnf(args);
    Dimacs d = parseDimacs(r.out);
    EXPECT_TRUE(d.ok) << d.error;
    return d;
  };
  Dimacs dup = cnf({"--dup", "--seed", "5"});
  std::map<std::vector<int>, int> seen;
  // Counts the copies after the first: the post-increment yields 0 for a clause not met before, so
  // three equal clauses add 2.
  int repeated = 0;
  for (const auto &c : dup.clauses)
    if (seen[sorted(c)]++) repeated++;
  EXPECT_GT(
      std::count_if(dup.clauses.begin(), dup.clauses.end(), hasRepeatedLiteral),
      0);
  EXPECT_GT(std::count_if(dup.clauses.begin(), dup.clauses.end(), isTautology),
            0);
  EXPECT_GT(repeated, 0);

  Dimacs bh = cnf({"--binary-heavy", "--seed", "5"});
  // More than half of the clauses are binary; doubling the count avoids a rounded division.
  EXPECT_GT(withLength(bh.clauses, 2) * 2, (int)bh.clauses.size());
  EXPECT_GT(withLength(bh.clauses, 1), 0);
  EXPECT_GT(equivalences(bh.clauses, 0), 10);

  // Guarded equivalences; the guards are the top eighth of the variables.
  Dimacs eq = cnf({"--equiv", "--seed", "5"});
  // With 80 variables the bound is 80 - 10 + 1 = 71, so guards 71 to 80 qualify.
  EXPECT_GT(equivalences(eq.clauses, 1, eq.vars - eq.vars / 8 + 1), 20);

  // Each parity constraint is the four clauses over one set of 3 variables.
  Dimacs x = cnf({"--xor", "--seed", "5"});
  // Dropping the signs puts the clauses of one parity under one key: (1 2 3), (1 -2 -3), (-1 2 -3)
  // and (-1 -2 3) all count for {1, 2, 3}.
  std::map<std::vector<int>, int> byVars;
  for (const auto &c : x.clauses) {
    std::vector<int> v;
    for (int l : c) v.push_back(abs(l));
    byVars[sorted(v)]++;
  }
  int xors = 0;
  // Further clauses over the same variables may raise a count above four, hence no test for
  // equality.
  for (const auto &[vars, n] : byVars) xors += n >= 4;
  EXPECT_GT(xors, 20);

  // 6 pigeons, 5 holes: 6 at-least-one clauses and 5 * 15 exclusions.
  Dimacs ph = cnf({"--pigeon", "--vars", "30"});
  // One variable per pigeon and hole, 6 * 5 = 30. The 15 exclusions per hole are the pairs among 6
  // pigeons.
  EXPECT_EQ(ph.vars, 30);
  EXPECT_EQ(withLength(ph.clauses, 5), 6);
  EXPECT_EQ(withLength(ph.clauses, 2), 75);
  EXPECT_EQ(ph.clauses.size(), 81u);

  // 20 vertices: one 3-literal clause each, then binaries only.
  Dimacs col = cnf({"--colour", "--vars", "60"});
  // Three variables per vertex, one for each colour, so 60 variables make 20 vertices.
  EXPECT_EQ(col.vars, 60);
  EXPECT_EQ(withLength(col.clauses, 3), 20);
  EXPECT_EQ(withLength(col.clauses, 2) + 20, (int)col.clauses.size());

  Dimacs k = cnf({"--ksat", "--seed", "5", "--vars", "200"});
  for (size_t n : {1, 2, 3, 4, 8}) EXPECT_GT(withLength(k.clauses, n), 0) << n;
  EXPECT_EQ(withLength(k.clauses, 9), 0);

  // Uniform 3-SAT: 4.26 clauses per variable by default, every clause three
  // distinct variables, the signs fair.
  Dimacs u = cnf({"--3sat", "--seed", "5", "--vars", "200"});
  // 4.26 * 200 = 852.
  EXPECT_EQ(u.clauses.size(), 852u);
  EXPECT_EQ(withLength(u.clauses, 3), (int)u.clauses.size());
  int positive = 0, sameVar = 0;
  for (const auto &c : u.clauses) {
    for (int l : c) positive += l > 0;
    sameVar += abs(c[0]) == abs(c[1]) || abs(c[0]) == abs(c[2]) ||
               abs(c[1]) == abs(c[2]);
  }
  EXPECT_EQ(sameVar, 0);
  // Of 2556 literals about 1278 should be positive; the integer bounds are 1150 and 1405, both
  // excluded. Multiplying before dividing keeps the percentages from being cut to zero.
  EXPECT_GT(positive, 3 * 852 * 45 / 100);
  EXPECT_LT(positive, 3 * 852 * 55 / 100);

  // Uniform k-SAT: k distinct variables a clause, near the threshold by
  // default; k = 3 draws the clauses of --3sat.
  struct KCase {
    int k;
    size_t clauses; // for 40 variables
  };
  // The counts are 21.1 and 88 clauses per variable for 40 variables.
  for (const KCase &kc : {KCase{5, 844}, KCase{7, 3520}}) {
    SCOPED_TRACE(kc.k);
    Dimacs d = cnf({"--uniform", "--k", std::to_string(kc.k), "--seed", "5",
                    "--vars", "40"});
    EXPECT_EQ(d.clauses.size(), kc.clauses);
    EXPECT_EQ(withLength(d.clauses, kc.k), (int)d.clauses.size());
    int repeats = 0;
    for (const auto &c : d.clauses) {
      std::vector<int> v;
      for (int l : c) v.push_back(abs(l));
      v = sorted(v);
      // Sorting brings equal variables together, so one adjacent match means the clause repeats a
      // variable, whatever the signs.
      repeats += std::adjacent_find(v.begin(), v.end()) != v.end();
    }
    EXPECT_EQ(repeats, 0);
  }
  Dimacs u3 = cnf({"--uniform", "--k", "3", "--seed", "5", "--vars", "200"});
  // Compares clause order and literal order too, so both options must consume the random numbers
  // alike.
  EXPECT_EQ(u3.clauses, u.clauses);
  for (const char *bad : {"1", "17", "x"})
    EXPECT_EQ(gencnf({"--uniform", "--k", bad}).status, 1) << bad;
}

// Which answer a reference solver gives is not fixed, but it must read every
// shape as valid input and answer it.
TEST(Gencnf, ReferenceSolverReadsEveryShape) {
  // Skipping ends the test here, so machines without a reference solver do not report a failure.
  if (referenceSolver().empty()) GTEST_SKIP() << "no reference solver";
  std::string dir = makeTempDir();
  for (const char *shape : kShapes) {
    SCOPED_TRACE(shape);
    std::string path = dir + "/" + shape + ".cnf";
    ASSERT_EQ(gencnf({std::string("--") + shape, "--out", path}).status, 0);
    EXPECT_NE(referenceAnswer(path), -1);
  }
}

// Aligns a mutant with its input (order is kept): each input clause is either
// dropped, kept, or kept with one literal negated.
TEST(Gencnf, MutateMakesAFewRecordedChanges) {
  std::string input = makeTempDir() + "/in.cnf";
  ASSERT_EQ(gencnf({"--seed", "11", "--out", input}).status, 0);
  Dimacs in = parseDimacs(readFile(input));
  ASSERT_TRUE(in.ok);
  for (int seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE(seed);
    RunResult r = gencnf({"--mutate", input, "--seed", std::to_string(seed)});
    ASSERT_EQ(r.status, 0) << r.err;
    // A second run with the same seed must give the same mutant, including its recorded changes.
    EXPECT_EQ(r.out,
              gencnf({"--mutate", input, "--seed", std::to_string(seed)}).out);
    Dimacs out = parseDimacs(r.out);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.vars, in.vars);
    int drops = 0, flips = 0;
    // Index of the next mutant clause not yet matched; it moves on for a kept or negated clause
    // and stays for a dropped one.
    size_t j = 0;
    for (size_t i = 0; i < in.clauses.size(); i++) {
      const auto &c = in.clauses[i];
      if (j < out.clauses.size() && out.clauses[j] == c) {
        j++;
        continue;
      }
      // Stays -1 when no mutant clause is left or the lengths differ, which counts as a drop
      // below.
      int differ = -1;
      if (j < out.clauses.size() && out.clauses[j].size() == c.size()) {
        differ = 0;
        // A negated literal costs 1 and any other difference 2, so a total of 1 means exactly one
        // negation in place. Against (1 -2 3), the clause (1 2 3) scores 1 and (1 4 3) scores 2.
        for (size_t k = 0; k < c.size(); k++)
          if (out.clauses[j][k] != c[k])
            differ += out.clauses[j][k] == -c[k] ? 1 : 2;
      }
      if (differ == 1) {
        flips++;
        j++;
      } else {
        drops++;
      }
    }
    // A mutant clause left over here would be one that no input clause accounts for.
    EXPECT_EQ(j, out.clauses.size());
    EXPECT_GE(drops + flips, 1);
    EXPECT_LE(drops + flips, 3);
    // The header must record as many changes of each kind as the alignment found.
    EXPECT_EQ(countOf(out.header, "dropped clause"), drops) << out.header;
    EXPECT_EQ(countOf(out.header, "negated literal"), flips) << out.header;
  }
}

TEST(Gencnf, RefusesBadOptionsAndPrintsUsage) {
  const std::vector<std::vector<std::string>> bad = {
      {"--shape", "nosuch"},
      {"--vars", "0"},
      {"--vars", "-3"},
      {"--clauses", "x"},
      {"--seed", "-1"},
      {"--bogus", "1"},
      {"--seed"},
      {"--mutate", "/nonexistent/in.cnf"}};
  for (const auto &args : bad) {
    // The case that gives --seed without its value has only one element, so the second is read
    // only when present.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    RunResult r = gencnf(args);
    EXPECT_EQ(r.status, 1);
    // A refused call must leave standard output empty, so that no partial formula reaches a reader
    // of the pipe.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("gencnf: "), std::string::npos);
  }
  RunResult h = gencnf({"-h"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("usage: gencnf", 0), 0u);
}
