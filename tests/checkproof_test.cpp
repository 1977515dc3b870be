// tools/checkproof, driven as a built program in scratch directories: it
// accepts valid refutations in text and binary (RUP lemmas, RAT steps of an
// extension variable, deletions), rejects a proof with one lemma removed or
// one literal flipped and names the first failing lemma, follows the usual
// conventions for deletions (one copy, literal order ignored, unit and
// reason clauses kept), and refuses bad input with exit 2. The proofs cadical
// writes are accepted by checkproof and, when its source is beside the
// clone, by drat-trim too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/proof_check.h"
#include "support/support.h"

static std::string checkproof() {
  return std::string(TARVIK_TOOLS_DIR) + "/checkproof";
}

// The binary encoding of a text proof: 'a' or 'd', each literal as 2v (+1
// when negative) in 7-bit groups, low group first, then a 0 byte.
static std::string toBinary(const std::string &text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  bool started = false; // inside a step
  while (std::getline(in, line)) {
    if (line.rfind("c", 0) == 0) continue;
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      if (!started) {
        started = true;
        if (w == "d") {
          out += 'd';
          continue;
        }
        out += 'a';
      }
      long d = std::stol(w);
      if (d == 0) started = false;
      unsigned long x = d < 0 ? 2ul * (unsigned long)-d + 1 : 2ul * d;
      while (x > 0x7f) {
        out += (char)(0x80 | (x & 0x7f));
        x >>= 7;
      }
      out += (char)x;
    }
  }
  return out;
}

// Runs checkproof on the CNF and the proof (text, or its binary encoding).
static RunResult check(const std::string &cnf, const std::string &proof,
                       bool binary = false,
                       const std::vector<std::string> &options = {}) {
  std::string dir = makeTempDir();
  writeFile(dir + "/f.cnf", cnf);
  writeFile(dir + "/f.drat", binary ? toBinary(proof) : proof);
  std::vector<std::string> argv{checkproof()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(dir + "/f.cnf");
  argv.push_back(dir + "/f.drat");
  return runProgram(argv, dir);
}

static std::string lastLine(const std::string &out) {
  std::vector<std::string> lines = splitLines(out);
  return lines.empty() ? "" : lines.back();
}

// drat-trim's verdict: true when it takes the proof for a DRAT refutation
// (dratTrimVerified) both backward and forward (-f).
static bool dratTrimAccepts(const std::string &cnf, const std::string &proof) {
  std::string dir = makeTempDir();
  writeFile(dir + "/f.cnf", cnf);
  writeFile(dir + "/f.drat", proof);
  for (bool forward : {false, true}) {
    std::vector<std::string> command{dratTrimPath(), dir + "/f.cnf",
                                     dir + "/f.drat"};
    if (forward) command.push_back("-f");
    if (!dratTrimVerified(runProgram(command, dir, 300).out)) return false;
  }
  return true;
}

// ------------------------------------------------------------- fixtures

// The four clauses over 3 and 4 refute either value of 4 by unit propagation
// but hold no unit; -2 4 refutes 2 the same way, and -1 2 ties 1 to 2.
static const char *kPivotCnf = "p cnf 4 6\n"
                               "-3 4 0\n3 4 0\n-3 -4 0\n3 -4 0\n"
                               "-2 4 0\n-1 2 0\n";

// Three pigeons, two holes; pigeon 0 in hole 0 forces the others into hole
// 1, and out of it, into hole 1 and the others into hole 0. The first lemma
// is a weaker copy of the second, deleted before it.
static std::string php32() { return cnfToText(pigeonHole(3, 2), 6); }
static const char *kPhp32Proof = "-1 2 0\n"
                                 "d -1 2 0\n"
                                 "-1 0\n"
                                 "0\n";

// All 16 clauses over 1..4, and a proof that names 1 & 2 by the extension
// variable 100 (RAT: its definition clauses resolve only into tautologies),
// refutes 100 through it, and then 1 & 2.
static std::string all16() {
  std::string s = "p cnf 4 16\n";
  for (int m = 0; m < 16; m++) {
    for (int v = 1; v <= 4; v++)
      s += std::to_string(m >> (v - 1) & 1 ? v : -v) + " ";
    s += "0\n";
  }
  return s;
}
static const char *kExtensionProof = "100 -1 -2 0\n"
                                     "-100 1 0\n"
                                     "-100 2 0\n"
                                     "-100 3 0\n"
                                     "-100 -3 0\n"
                                     "-100 0\n"
                                     "-1 -2 0\n"
                                     "-1 3 0\n"
                                     "-1 -3 0\n"
                                     "-1 0\n"
                                     "2 3 0\n"
                                     "2 -3 0\n"
                                     "2 0\n"
                                     "-2 3 0\n"
                                     "-2 -3 0\n"
                                     "0\n";

// A chain that unit propagation cannot shortcut: x1 follows from (x1 y1)
// (x1 -y1), each x(i+1) from x(i) and the pair (-x(i) x(i+1) +-y(i+1)), and
// x4 refutes through (-x4 z) (-x4 -z). Variables: x 1..4, y 5..8, z 9. With
// `guard`, every clause of one copy holds g (10) and of a second copy over
// fresh variables holds -g, so the lemmas have two literals and g itself is
// a lemma between the copies.
static std::string chainClauses(int base, const std::string &guard) {
  auto x = [&](int i) { return std::to_string(base + i); };
  auto y = [&](int i) { return std::to_string(base + 4 + i); };
  std::string z = std::to_string(base + 9);
  std::string s =
      guard + x(1) + " " + y(1) + " 0\n" + guard + x(1) + " -" + y(1) + " 0\n";
  for (int i = 2; i <= 4; i++)
    for (const char *sign : {"", "-"})
      s += guard + "-" + x(i - 1) + " " + x(i) + " " + sign + y(i) + " 0\n";
  s += guard + "-" + x(4) + " " + z + " 0\n" + guard + "-" + x(4) + " -" + z +
       " 0\n";
  return s;
}
static std::string chain() { return "p cnf 9 10\n" + chainClauses(0, ""); }
static const char *kChainProof = "1 0\n2 0\n3 0\n4 0\n0\n";
static std::string guardedChain() {
  return "p cnf 19 20\n" + chainClauses(0, "10 ") + chainClauses(10, "-10 ");
}
static const char *kGuardedChainProof = "10 1 0\n10 2 0\n10 3 0\n10 4 0\n"
                                        "10 0\n"
                                        "11 0\n12 0\n13 0\n14 0\n"
                                        "0\n";

// A refutation by a tree search: every node whose decisions propagate to a
// conflict, and every node both of whose children are refuted, adds the
// clause of its negated decisions, children first, ending with the root's
// empty clause. Each lemma is RUP: its decisions make both children's
// lemmas unit on opposite literals, or propagate to a conflict directly.
static bool treeRefutation(const Cnf &cnf, int nvars, std::vector<int> *path,
                           std::string *proof) {
  std::vector<int> value(nvars + 1, 0);
  for (int d : *path) value[abs(d)] = d > 0 ? 1 : -1;
  bool changed = true, conflict = false;
  while (changed && !conflict) {
    changed = false;
    for (const auto &c : cnf) {
      int open = 0, last = 0;
      bool sat = false;
      for (int l : c) {
        int v = value[abs(l)] * (l > 0 ? 1 : -1);
        if (v > 0) sat = true;
        if (v == 0) open++, last = l;
      }
      if (sat) continue;
      if (open == 0) conflict = true;
      if (open == 1) value[abs(last)] = last > 0 ? 1 : -1, changed = true;
    }
  }
  int pick = 0;
  for (int v = 1; v <= nvars && !conflict && !pick; v++)
    if (value[v] == 0) pick = v;
  if (!conflict) {
    if (!pick) return false; // a model
    for (int lit : {pick, -pick}) {
      path->push_back(lit);
      bool refuted = treeRefutation(cnf, nvars, path, proof);
      path->pop_back();
      if (!refuted) return false;
    }
  }
  for (int d : *path) *proof += std::to_string(-d) + " ";
  *proof += "0\n";
  return true;
}

// A random 3-CNF over 12 variables with no model, and its tree refutation.
static void randomUnsat(std::string *cnfText, std::string *proof) {
  for (uint64_t seed = 1;; seed++) {
    Cnf cnf = randomCnf(seed, 12, 70, 3, 3);
    if (!allModels(cnf, 12).empty()) continue;
    std::vector<int> path;
    proof->clear();
    ASSERT_TRUE(treeRefutation(cnf, 12, &path, proof));
    *cnfText = cnfToText(cnf, 12);
    return;
  }
}

// ------------------------------------------------------------- acceptance

struct ProofCase {
  const char *name;
  std::string cnf;
  std::string proof;
  int status;
  const char *line; // a line the output must hold
};

static std::vector<ProofCase> acceptedCases() {
  std::string rcnf, rproof;
  randomUnsat(&rcnf, &rproof);
  // clang-format off
  return {
      {"pigeon-hole 3 into 2", php32(), kPhp32Proof, 0,
       "c 3 lemmas checked, 0 of them by RAT; 1 deletions, 0 ignored (unit or "
       "reason clauses), 0 of absent clauses"},
      {"complementary units, empty proof", "p cnf 1 2\n1 0\n-1 0\n", "", 0,
       "c the formula's own unit propagation conflicts"},
      {"empty input clause, empty proof", "p cnf 2 2\n1 2 0\n0\n", "", 0,
       "c the formula's own unit propagation conflicts"},
      {"extension variable by RAT", all16(), kExtensionProof, 0,
       "c 16 lemmas checked, 3 of them by RAT; 0 deletions, 0 ignored (unit "
       "or reason clauses), 0 of absent clauses"},
      {"chain", chain(), kChainProof, 0, "c the empty clause is derived"},
      {"guarded chain", guardedChain(), kGuardedChainProof, 0,
       "c the empty clause is derived"},
      {"random 3-CNF, tree refutation", rcnf, rproof, 0,
       "c the empty clause is derived"},
      {"comments and blank lines in the proof", chain(),
       "c a comment\n\n1 0\n  2   0\nc another\n3 0 4 0\n0\n", 0,
       "c the empty clause is derived"},
      {"lines after the empty clause are not read", chain(),
       std::string(kChainProof) + "5 0\n", 0, "c the empty clause is derived"},
      {"no empty clause", chain(), "1 0\n2 0\n", 1,
       "c the proof ends without the empty clause"},
      // Every lemma after "4" is implied, but the empty clause must be added.
      {"conflict without the empty clause", chain(), "1 0\n2 0\n3 0\n4 0\n",
       1, "c the proof ends without the empty clause (its clauses conflict "
          "from lemma 4 on)"},
      // RAT is tried on the first literal only: -1 3 is RAT on the fresh 3,
      // not on -1 (the resolvent with 1 2 is not RUP).
      {"RAT on the first literal", "p cnf 2 1\n1 2 0\n", "3 -1 0\n", 1,
       "c the proof ends without the empty clause"},
      {"RAT not on a later literal", "p cnf 2 1\n1 2 0\n", "-1 3 0\n", 1,
       "c lemma 1 (line 1) is neither RUP nor RAT on its first literal: "
       "-1 3 0"},
      // In a refutation that needs it, 1 2 is RAT on 2 (its resolvent 1 4
      // with -2 4 is RUP) but not on 1 (its resolvent 2 with -1 2 is not):
      // drat-trim then accepts it through 2 with a warning, DRAT does not.
      {"needed lemma, RAT on its first literal", kPivotCnf,
       "2 1 0\n1 0\n0\n", 0,
       "c 3 lemmas checked, 1 of them by RAT; 0 deletions, 0 ignored (unit "
       "or reason clauses), 0 of absent clauses"},
      {"needed lemma, RAT only on a later literal", kPivotCnf,
       "1 2 0\n1 0\n0\n", 1,
       "c lemma 1 (line 1) is neither RUP nor RAT on its first literal: "
       "1 2 0"},
      {"empty clause too early", chain(), "1 0\n2 0\n0\n", 1,
       "c lemma 3 (line 3), the empty clause, does not follow by unit "
       "propagation: 0"},
      {"tautological lemma", chain(),
       "1 0\n5 -5 0\nd -5 5 0\n2 0\n3 0\n4 0\n0\n", 0,
       "c 6 lemmas checked, 0 of them by RAT; 1 deletions, 0 ignored (unit "
          "or reason clauses), 0 of absent clauses"},
      {"duplicate literals in a lemma", chain(),
       "1 1 0\n2 2 2 0\n3 0\n4 0\n0\n", 0, "c the empty clause is derived"},
  };
  // clang-format on
}

TEST(Checkproof, JudgesTextAndBinaryProofs) {
  for (const ProofCase &c : acceptedCases()) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ", text"));
      RunResult r = check(c.cnf, c.proof, binary);
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      EXPECT_EQ(lastLine(r.out),
                c.status == 0 ? "s VERIFIED" : "s NOT VERIFIED");
      std::string line = c.line;
      if (binary && line.find("(line ") != std::string::npos)
        line = line.substr(0, line.find("(line ")); // binary names a byte
      EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
      std::string format =
          binary && !c.proof.empty() ? "binary proof" : "text proof";
      EXPECT_NE(r.out.find(format), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
}

// drat-trim agrees on every case but the one where the convention differs:
// it takes a conflict among the clauses for the empty clause. A lemma it
// passes only through RAT on a later literal is read as its rejection.
TEST(Checkproof, AgreesWithDratTrimOnTheFixtures) {
  if (dratTrimPath().empty())
    GTEST_SKIP() << "no drat-trim source beside the clone";
  for (const ProofCase &c : acceptedCases()) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "conflict without the empty clause") {
      EXPECT_TRUE(dratTrimAccepts(c.cnf, c.proof));
      continue;
    }
    if (c.proof.empty()) continue; // drat-trim wants a proof to read
    EXPECT_EQ(dratTrimAccepts(c.cnf, c.proof), c.status == 0);
  }
}

// ------------------------------------------------------------- mutations

static std::vector<std::string> proofLines(const std::string &proof) {
  return splitLines(proof);
}

static std::string joinLines(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\n";
  return s;
}

static std::vector<std::string> words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Every proof made from a valid one by removing one lemma (but the empty
// clause) or by negating one literal of one lemma, in order. A literal l is
// not flipped when the next lemma is this one without l: the next lemma then
// follows from F and l by unit propagation, so the flipped lemma is RUP too
// and the mutation is itself a valid proof.
static std::vector<std::string> mutations(const std::string &proof) {
  std::vector<std::string> lines = proofLines(proof), out;
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] == "0" || lines[i].rfind("d ", 0) == 0) continue;
    std::vector<std::string> cut = lines;
    cut.erase(cut.begin() + (long)i);
    out.push_back(joinLines(cut));
    std::vector<std::string> lits = words(lines[i]);
    lits.pop_back(); // the 0
    for (size_t k = 0; k < lits.size(); k++) {
      std::vector<std::string> rest = lits;
      rest.erase(rest.begin() + (long)k);
      rest.push_back("0");
      if (i + 1 < lines.size() && words(lines[i + 1]) == rest) continue;
      std::vector<std::string> flipped = lines;
      std::string lemma;
      for (size_t m = 0; m < lits.size(); m++) {
        std::string l = lits[m];
        if (m == k) l = l[0] == '-' ? l.substr(1) : "-" + l;
        lemma += l + " ";
      }
      flipped[i] = lemma + "0";
      out.push_back(joinLines(flipped));
    }
  }
  return out;
}

// In the chains every lemma is needed and no lemma survives a flip: each
// mutation of the valid proof is rejected, in both formats (and by
// drat-trim, when it can be built).
TEST(Checkproof, RejectsEveryMutationOfTheChainProofs) {
  struct Chain {
    std::string cnf;
    const char *proof;
  };
  const Chain chains[] = {{chain(), kChainProof},
                          {guardedChain(), kGuardedChainProof}};
  for (const Chain &ch : chains) {
    std::vector<std::string> muts = mutations(ch.proof);
    ASSERT_GE(muts.size(), 7u);
    for (const std::string &m : muts) {
      for (bool binary : {false, true}) {
        SCOPED_TRACE(m + (binary ? "(binary)" : "(text)"));
        RunResult r = check(ch.cnf, m, binary);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(lastLine(r.out), "s NOT VERIFIED");
      }
      if (!dratTrimPath().empty()) {
        EXPECT_FALSE(dratTrimAccepts(ch.cnf, m)) << m;
      }
    }
  }
}

// Single mutations of the other fixtures, with the lemma each one breaks.
TEST(Checkproof, NamesTheFirstFailingLemma) {
  struct Mutation {
    const char *name;
    std::string cnf, proof;
    const char *failure;
  };
  // clang-format off
  const Mutation muts[] = {
      {"pigeon-hole, lemma removed", php32(), "-1 2 0\nd -1 2 0\n0\n",
       "c lemma 2 (line 3), the empty clause, does not follow by unit "
       "propagation: 0"},
      // 100 stands for 1 & 2 only with both halves of its definition.
      // 3 is not fresh: the resolvent -1 -2 with -3 -1 is not RUP.
      {"extension variable not fresh", "p cnf 3 1\n-3 -1 0\n", "3 -1 -2 0\n",
       "c lemma 1 (line 1) is neither RUP nor RAT on its first literal: "
       "3 -1 -2 0"},
      {"extension, literal flipped", all16(),
       "100 -1 -2 0\n-100 1 0\n-100 2 0\n100 3 0\n",
       "c lemma 4 (line 4) is neither RUP nor RAT on its first literal: "
       "100 3 0"},
      {"chain, lemma removed", chain(), "1 0\n3 0\n4 0\n0\n",
       "c lemma 2 (line 2) is neither RUP nor RAT on its first literal: 3 0"},
      {"chain, literal flipped", chain(), "1 0\n-2 0\n3 0\n4 0\n0\n",
       "c lemma 2 (line 2) is neither RUP nor RAT on its first literal: -2 0"},
  };
  // clang-format on
  for (const Mutation &m : muts) {
    SCOPED_TRACE(m.name);
    RunResult r = check(m.cnf, m.proof);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(m.failure), std::string::npos) << r.out;
    EXPECT_EQ(lastLine(r.out), "s NOT VERIFIED");
    if (!dratTrimPath().empty()) {
      EXPECT_FALSE(dratTrimAccepts(m.cnf, m.proof));
    }
  }
}

// ------------------------------------------------------------- deletions

TEST(Checkproof, AppliesDeletionsByTheUsualConventions) {
  // 1 forces 2 through the reason -1 2; 2 and the pair -2 3 +-4 give 3,
  // which refutes through -3 5, -3 -5. The reason is read before or after
  // the unit (the forced literal stands first or second in it), or is the
  // ternary -1 -6 2 with the unit 6.
  const std::string rest = "-2 3 4 0\n-2 3 -4 0\n-3 5 0\n-3 -5 0\n";
  const std::string forced = "p cnf 5 6\n1 0\n-1 2 0\n" + rest;
  const std::string forcedLater = "p cnf 5 6\n-1 2 0\n1 0\n" + rest;
  const std::string forcedLong = "p cnf 6 7\n-1 -6 2 0\n1 0\n6 0\n" + rest;
  // The chain with its first step clause twice.
  const std::string twice = "p cnf 9 11\n-1 2 6 0\n" + chainClauses(0, "");
  struct Case {
    const char *name;
    std::string cnf, proof;
    int status;
    const char *line;
  };
  // clang-format off
  const Case cases[] = {
      {"a needed clause deleted", chain(),
       "1 0\nd -1 2 6 0\n2 0\n3 0\n4 0\n0\n", 1,
       "c lemma 2 (line 3) is neither RUP nor RAT on its first literal: 2 0"},
      {"literal order ignored", chain(),
       "1 0\nd 6 2 -1 0\n2 0\n3 0\n4 0\n0\n", 1,
       "c lemma 2 (line 3) is neither RUP nor RAT on its first literal: 2 0"},
      {"one copy of two deleted", twice,
       "1 0\nd -1 2 6 0\n2 0\n3 0\n4 0\n0\n", 0,
       "c 5 lemmas checked, 0 of them by RAT; 1 deletions, 0 ignored (unit or "
       "reason clauses), 0 of absent clauses"},
      {"both copies deleted", twice,
       "1 0\nd -1 2 6 0\nd 2 -1 6 0\n2 0\n3 0\n4 0\n0\n", 1,
       "c lemma 2 (line 4) is neither RUP nor RAT on its first literal: 2 0"},
      {"unit clause deletion ignored", chain(),
       "1 0\nd 1 0\n2 0\n3 0\n4 0\n0\n", 0,
       "c 5 lemmas checked, 0 of them by RAT; 1 deletions, 1 ignored (unit or "
       "reason clauses), 0 of absent clauses"},
      {"reason clause deletion ignored", forced, "d -1 2 0\n3 0\n0\n", 0,
       "c 2 lemmas checked, 0 of them by RAT; 1 deletions, 1 ignored (unit or "
       "reason clauses), 0 of absent clauses"},
      {"binary reason read first", forcedLater, "d 2 -1 0\n3 0\n0\n", 0,
       "c 2 lemmas checked, 0 of them by RAT; 1 deletions, 1 ignored (unit or "
       "reason clauses), 0 of absent clauses"},
      {"ternary reason", forcedLong, "d 2 -6 -1 0\n3 0\n0\n", 0,
       "c 2 lemmas checked, 0 of them by RAT; 1 deletions, 1 ignored (unit or "
       "reason clauses), 0 of absent clauses"},
      {"a clause that forces nothing", forced, "d -2 3 4 0\n3 0\n0\n", 1,
       "c lemma 1 (line 2) is neither RUP nor RAT on its first literal: 3 0"},
      {"absent clause deletion ignored", chain(),
       "d 1 2 3 0\n1 0\nd 1 2 0\nd 5 0\n2 0\n3 0\n4 0\n0\n", 0,
       "c 5 lemmas checked, 0 of them by RAT; 3 deletions, 1 ignored (unit or "
       "reason clauses), 2 of absent clauses"},
      {"a satisfied clause deleted", chain(),
       "1 0\nd 1 5 0\nd 1 -5 0\n2 0\n3 0\n4 0\n0\n", 0,
       "c 5 lemmas checked, 0 of them by RAT; 2 deletions, 0 ignored (unit or "
       "reason clauses), 0 of absent clauses"},
  };
  // clang-format on
  for (const Case &c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ", text"));
      RunResult r = check(c.cnf, c.proof, binary);
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      std::string line = c.line;
      if (binary && line.find("(line ") != std::string::npos)
        line = line.substr(0, line.find("(line "));
      EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
  }
}

// ------------------------------------------------------------- bad input

TEST(Checkproof, RefusesBadInputWithExitTwo) {
  struct Bad {
    const char *name;
    std::string cnf, proof;
    std::vector<std::string> options;
    const char *reason; // standard error after the scratch directory's path
  };
  const std::string ok = "p cnf 2 1\n1 2 0\n";
  // clang-format off
  const Bad bad[] = {
      {"clause before the p line", "1 2 0\n", "0\n", {},
       "/f.cnf:1: clause before the p line\n"},
      {"literal beyond the header", "p cnf 2 1\n1 3 0\n", "0\n", {},
       "/f.cnf:2: literal 3 outside 1..2\n"},
      {"bad p line", "p cnf x 1\n", "0\n", {}, "/f.cnf:1: bad p line\n"},
      {"no p line", "c nothing\n", "0\n", {}, "/f.cnf: no p line\n"},
      {"not a literal in the proof", ok, "1 x 0\n", {},
       "/f.drat:1: not a literal: x\n"},
      {"proof ends inside a step", ok, "1 0\n2\n", {},
       "/f.drat:2: the proof ends inside a step\n"},
      {"variable too large", ok, "1073741824 0\n", {},
       "/f.drat:1: variable beyond 1073741823\n"},
      {"text read as binary", ok, "1 0\n", {"--format=binary"},
       "/f.drat: byte 0 (0x31) starts no step\n"},
      {"binary read as text", ok, std::string("a\x02\x00", 3),
       {"--format=text"}, "/f.drat:1: not a literal: a\x02\n"},
      {"binary step cut short", ok, std::string("a\x02", 2), {},
       "/f.drat: the proof ends inside the step at byte 0\n"},
      {"binary literal -0", ok, std::string("a\x01\x00", 3), {},
       "/f.drat: bad literal 1 in the step at byte 0\n"},
      {"binary literal too long", ok,
       std::string("a\x80\x80\x80\x80\x80\x01\x00", 8), {},
       "/f.drat: literal too long in the step at byte 0\n"},
      {"binary step byte", ok, std::string("a\x02\x00z\x02\x00", 6), {},
       "/f.drat: byte 3 (0x7a) starts no step\n"},
  };
  // clang-format on
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.name);
    std::string dir = makeTempDir();
    writeFile(dir + "/f.cnf", b.cnf);
    writeFile(dir + "/f.drat", b.proof);
    std::vector<std::string> argv{checkproof()};
    argv.insert(argv.end(), b.options.begin(), b.options.end());
    argv.push_back(dir + "/f.cnf");
    argv.push_back(dir + "/f.drat");
    RunResult r = runProgram(argv, dir);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.err, "checkproof: " + dir + b.reason);
  }
}

TEST(Checkproof, UsageAndStandardInput) {
  RunResult h = runProgram({checkproof(), "--help"}, "/tmp");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("usage: checkproof [--format=auto|text|binary]", 0),
            0u);
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"only.cnf"},
                                        {"a", "b", "c"},
                                        {"--format=xml", "a", "b"},
                                        {"--bogus", "a", "b"}}) {
    args.insert(args.begin(), checkproof());
    RunResult r = runProgram(args, "/tmp");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: checkproof"), std::string::npos) << r.err;
  }
  std::string dir = makeTempDir();
  writeFile(dir + "/f.cnf", chain());
  RunResult missing = runProgram({checkproof(), dir + "/none.cnf", "-"}, dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(
      missing.err.rfind("checkproof: cannot open " + dir + "/none.cnf", 0), 0u);
  for (bool binary : {false, true}) {
    std::string proof = binary ? toBinary(kChainProof) : kChainProof;
    writeFile(dir + "/p.drat", proof);
    RunResult r = runProgram({checkproof(), dir + "/f.cnf", "-"}, dir, 60,
                             dir + "/p.drat");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(lastLine(r.out), "s VERIFIED");
  }
}

// ------------------------------------------------------------- cross-check

// cadical's proofs, text and binary, of the fixtures, of problems gencnf
// makes and of the small uuf instances beside the clone: checkproof accepts
// each, and so does drat-trim when it can be built.
TEST(Checkproof, AcceptsCadicalProofs) {
  if (access("/usr/bin/cadical", X_OK) != 0) GTEST_SKIP() << "no cadical";
  std::string dir = makeTempDir();
  std::vector<std::pair<std::string, std::string>> problems; // name, CNF
  std::string rcnf, rproof;
  randomUnsat(&rcnf, &rproof);
  problems.push_back({"pigeon-hole 3 into 2", php32()});
  problems.push_back({"all 16 clauses", all16()});
  problems.push_back({"guarded chain", guardedChain()});
  problems.push_back({"random 3-CNF", rcnf});
  std::string gencnf = std::string(TARVIK_TOOLS_DIR) + "/gencnf";
  const char *shapes[] = {"ksat", "pigeon", "xor", "colour", "layered"};
  for (const char *shape : shapes) {
    int found = 0;
    for (int seed = 1; seed <= 40 && found < 2; seed++) {
      std::string path = dir + "/g.cnf";
      RunResult g =
          runProgram({gencnf, "--seed", std::to_string(seed), "--shape", shape,
                      "--vars", "60", "--out", path},
                     dir);
      ASSERT_EQ(g.status, 0) << g.err;
      if (referenceAnswer(path) != 20) continue;
      problems.push_back({std::string(shape) + " seed " + std::to_string(seed),
                          readFile(path)});
      found++;
    }
  }
  std::string bench = std::string(TARVIK_SOURCE_DIR) + "/../shared/bench";
  for (const char *rel : {"uuf50/uuf50-01.cnf", "uuf75/uuf75-01.cnf",
                          "uuf100/uuf100-01.cnf", "uuf125/uuf125-01.cnf"}) {
    std::string path = bench + "/" + rel;
    if (access(path.c_str(), R_OK) != 0) continue;
    std::string text = readFile(path);
    problems.push_back({rel, text.substr(0, text.find("\n%")) + "\n"});
  }
  ASSERT_GE(problems.size(), 8u);
  for (const auto &[name, text] : problems) {
    SCOPED_TRACE(name);
    writeFile(dir + "/f.cnf", text);
    for (bool binary : {false, true}) {
      std::vector<std::string> argv{"/usr/bin/cadical", "-q", dir + "/f.cnf",
                                    dir + "/f.drat"};
      if (!binary) argv.push_back("--no-binary");
      RunResult s = runProgram(argv, dir);
      ASSERT_EQ(s.status, 20) << s.out << s.err;
      RunResult r =
          runProgram({checkproof(), dir + "/f.cnf", dir + "/f.drat"}, dir);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(lastLine(r.out), "s VERIFIED");
      EXPECT_NE(r.out.find(binary ? "; binary proof" : "; text proof"),
                std::string::npos)
          << r.out;
      if (!dratTrimPath().empty()) {
        EXPECT_TRUE(dratTrimAccepts(text, readFile(dir + "/f.drat")));
      }
    }
  }
}
