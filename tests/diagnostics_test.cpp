// Diagnostics: the checks stay silent on consistent theories (after
// preprocessing, inside a search branch and after undoing it) and report each
// kind of corruption with its exact message; the dumps print their fixed
// formats; printfalseClauses replays the input clauses and leaves the theory
// as it found it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "preprocess/preprocess.h"
#include "search/search.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "theory/theory.h"

// What fn writes to a FILE, as text.
static std::string toText(const std::function<void(FILE *)> &fn) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  fn(f);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// Builds the theory of cnf in a forked child (the globals start clean there)
// and runs fn on it; returns what fn printed, after the set-up's own lines.
// The child's exit status is fn's result, so a failure cannot pass unseen.
static std::string onTheory(const std::string &cnf,
                            const std::function<int()> &fn) {
  std::string out;
  int status = runInChild(
      [&] {
        if (!readCnfText(cnf)) {
          printf("#unreadable\n");
          fflush(stdout);
          _exit(2);
        }
        initProblemStats();
        initprob();
        printf("#begin\n");
        int rc = fn();
        fflush(stdout);
        _exit(rc);
      },
      &out);
  EXPECT_EQ(status, 0) << out;
  size_t at = out.find("#begin\n");
  return at == std::string::npos ? out : out.substr(at + 7);
}

static int allChecks() {
  return checkLitClauseNums() + checkClauses() + checkHashTable() +
         checkClauseLens("test", 0);
}

// Messages that only a fault produces (the hash table summary and the note on
// an array bucket emptied by undo are not among them).
static int faultMessages(const std::string &out) {
  return countOf(out, "Error, ") + countOf(out, "Incorrect number") +
         countOf(out, "less than 2");
}

// clang-format off
static const char *const kConsistent[] = {
    "p cnf 3 2\n1 2 0\n-2 3 0\n",
    "p cnf 4 3\n1 -2 3 0\n-1 2 4 -3 0\n1 2 0\n",
    "p cnf 5 6\n1 2 0\n-1 3 0\n-3 -2 0\n2 4 5 0\n-4 -5 1 0\n3 4 0\n",
    "p cnf 4 4\n1 -2 0\n2 -3 0\n3 -1 0\n1 4 -2 0\n",        // equivalence cycle
    "p cnf 3 3\n1 0\n-1 2 3 0\n-2 -3 0\n",                   // unit propagates
    "p cnf 4 3\n1 2 3 0\n1 2 0\n-3 4 -1 0\n",                // subsumed clause
};
// clang-format on

TEST(Diagnostics, ChecksAcceptConsistentTheories) {
  std::vector<std::string> cnfs(std::begin(kConsistent), std::end(kConsistent));
  for (uint64_t seed = 1; seed <= 8; seed++)
    cnfs.push_back(cnfToText(randomCnf(seed, 12, 40, 2, 4), 12));
  for (const std::string &cnf : cnfs) {
    SCOPED_TRACE(cnf);
    std::string out = onTheory(cnf, [] {
      std::string before = captureStdout([] { printTheory(nullptr); });
      int problems = allChecks();
      std::string after = captureStdout([] { printTheory(nullptr); });
      printf("#problems=%d same=%d\n", problems, before == after);
      return problems != 0 || before != after ? 1 : 0;
    });
    EXPECT_EQ(faultMessages(out), 0) << out;
    EXPECT_EQ(countOf(out, "Hash table has empty entry in chain!"), 0) << out;
    EXPECT_NE(out.find("#problems=0 same=1\n"), std::string::npos) << out;
  }
}

// Branches on the first few active literals the way the search does (marker,
// decision node, propagation), checking inside the branch and after undo.
TEST(Diagnostics, ChecksAcceptTheoriesInsideAndAfterABranch) {
  int searched = 0;
  for (uint64_t seed = 1; seed <= 10; seed++) {
    std::string cnf = cnfToText(randomCnf(seed, 16, 40, 2, 4), 16);
    SCOPED_TRACE(cnf);
    std::string out = onTheory(cnf, [] {
      if (CONTRADICTION.flag) {
        printf("#refuted\n");
        return 0;
      }
      initHeur();
      initDPL();
      initNoGoods();
      pushLevelMarker();
      LEVEL = 1;
      int problems = 0, branches = 0;
      for (int l = 0; l < NLITS && branches < 4; l++) {
        if (!isActiveLit(&THELITS[l])) continue;
        branches++;
        pushLevelMarker();
        DAG *d = decisionNode(indexToDimacs(l), LEVEL);
        pushupstack(l, d);
        if (!CONTRADICTION.flag) propagateStacks();
        if (CONTRADICTION.flag)
          emptyStacks();
        else
          problems += checkLitClauseNums() + checkClauses() +
                      checkClauseLens("branch", l);
        undoRestore();
        problems += checkLitClauseNums() + checkClauses();
      }
      printf("#problems=%d branches=%d\n", problems, branches);
      return problems != 0 ? 1 : 0;
    });
    if (out == "#refuted\n") continue;
    searched++;
    EXPECT_EQ(faultMessages(out), 0) << out;
    EXPECT_NE(out.find("#problems=0 branches=4\n"), std::string::npos) << out;
  }
  EXPECT_GE(searched, 5);
}

// Clause 0 = (-1 4 5), clause 1 = (1 2 3): the ternary clauses in reverse
// file order; clause 2 = (2 -3 4 -5). No binary clause, so preprocessing
// leaves the theory exactly as read.
static const char *kPlain = "p cnf 5 3\n1 2 3 0\n-1 4 5 0\n2 -3 4 -5 0\n";

struct Corruption {
  const char *name;
  void (*corrupt)();
  int (*check)();
  const char *messages[2]; // each printed, in this order
  int problems;            // the check's result
};

static int lensCheck() { return checkClauseLens("unitprop", 7); }

// clang-format off
static const Corruption kCorruptions[] = {
    {"numBcls off", [] { litOf(4)->numBcls = 3; }, checkLitClauseNums,
     {"Lit 4. Incorrect number of Bclauses, numBcls=3, actual=1.\nLit 4[U]\n"}, 1},
    {"num3cls off", [] { litOf(2)->num3cls = 0; }, checkLitClauseNums,
     {"Lit 2. Incorrect number of 3clauses, num3cls=0, actual=1.\nLit 2[U]\n"}, 1},
    {"numncls off", [] { litOf(-5)->numncls = 7; }, checkLitClauseNums,
     {"Lit -5. Incorrect number of nclauses, numncls=7, actual=1.\nLit -5[U]\n"}, 1},
    {"len mismatch", [] { THECLAUSES[2].len = 5; }, checkLitClauseNums,
     {"Error, Clause length 5 is wrong 4!"}, 1},
    {"len mismatch seen by the link check", [] { THECLAUSES[2].len = 5; }, checkClauses,
     {"Error, Clause length 5 is wrong 4!"}, 1},
    {"clause entry names another clause",
     [] { THECLAUSES[0].lits.next->litcls->clause = &THECLAUSES[1]; }, checkLitClauseNums,
     {"Error, nary clause 0 has lit -1 linked incorrectly: 1!"}, 1},
    {"clause entry on another literal's list",
     [] { THECLAUSES[1].lits.next->lit = litOf(5); }, checkClauses,
     {"Error, nary clause 1 of lit 1 is linked incorrectly: 5!"}, 1},
    {"bit without a list entry",
     [] { setBclauseBit(dimacsToIndex(1), dimacsToIndex(3)); }, checkClauses,
     {"Error, binary clause (1,3) in hash table but not on lits clause list!\nLit 1[U]\n",
      "Error, binary clause (3,1) in hash table but not on lits clause list!\nLit 3[U]\n"}, 2},
    {"list entry without a bit",
     [] { addBclauseNoUndo(litOf(2), litOf(4));
          clearBclauseBit(dimacsToIndex(2), dimacsToIndex(4)); }, checkClauses,
     {"Error, binary clause (2,4) on lits clause list but not in hash table!\n",
      "Error, binary clause (4,2) on lits clause list but not in hash table!\n"}, 2},
    {"half owned by the wrong literal",
     [] { addBclauseNoUndo(litOf(2), litOf(4));
          BinLitCls *h = litOf(2)->bclauses.next;
          h->twin = h; }, checkClauses,
     {"Error, binary clause (2,4) is linked incorrectly: 4!"}, 1},
    {"clause shorter than 2", [] { THECLAUSES[0].len = 1; }, lensCheck,
     {"CheckClause Lens, In unitprop/7: Clause 0 has length less than 2 (1).\n"
      "Clause 0/1:\n[-1[U], 4[U], 5[U], ]\n\n\n\nLit -1[U]\n"}, 1},
};
// clang-format on

TEST(Diagnostics, ChecksReportEachCorruptionExactly) {
  for (const Corruption &c : kCorruptions) {
    SCOPED_TRACE(c.name);
    std::string out = onTheory(kPlain, [&c] {
      int clean = checkLitClauseNums() + checkClauses();
      c.corrupt();
      int problems = c.check();
      printf("#clean=%d problems=%d\n", clean, problems);
      return 0;
    });
    EXPECT_NE(out.find("#clean=0 problems=" + std::to_string(c.problems)),
              std::string::npos)
        << out;
    size_t at = 0;
    int expected = 0;
    for (const char *m : c.messages) {
      if (!m) continue;
      expected++;
      at = out.find(m, at);
      ASSERT_NE(at, std::string::npos) << "missing: " << m << "\n" << out;
    }
    EXPECT_EQ(out.find(c.messages[0]), 0u) << out; // nothing printed before
    EXPECT_EQ(faultMessages(out), expected) << out;
  }
}

// Two binary clauses take two slots of the pair table (the tautologies none).
// A slot naming no pair of literals, and a slot moved out of its probe run
// (to the slot before its home, across free slots), are each a fault.
// The clauses of preprocessing are given slots here (their reason, dagTrue,
// takes none by default), so that the check has entries to look at.
TEST(Diagnostics, HashTableCheckCountsEntriesAndFaults) {
  std::string cnf = "p cnf 258 3\n1 2 0\n1 258 0\n";
  for (int v = 2; v <= 258; v++) cnf += std::to_string(v) + " ";
  cnf += "0\n";
  IMPLIEDTRUEREASONS = 0;
  std::string out = onTheory(cnf, [] {
    printf("#consistent=%d\n", checkHashTable());
    PairSlot *s = pairFind(pairKey(dimacsToIndex(1), dimacsToIndex(2)));
    if (!s) return 1;
    uint64_t key = s->key;
    s->key = (uint64_t)2 << 32 | 2; // literal 2 with itself
    printf("#empty=%d\n", checkHashTable());
    s->key = key;
    s = pairFind(pairKey(dimacsToIndex(1), dimacsToIndex(258)));
    PairSlot *before = &pairTable[(pairHome(s->key) - 1) & pairMask];
    if (before->key != PAIR_EMPTY) return 1;
    *before = *s;
    *s = {PAIR_EMPTY, 0};
    printf("#moved=%d\n", checkHashTable());
    return 0;
  });
  IMPLIEDTRUEREASONS = 1;
  EXPECT_EQ(countOf(out, "Hash table has 2 entries with "), 3) << out;
  EXPECT_NE(out.find("#consistent=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" names no pair of literals!\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("#empty=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Pair table entry for (1,258) is out of place!\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("#moved=1\n"), std::string::npos) << out;
}

// On kPlain: binary clauses (1 2), (1 -4), (1 3) and (-3 4) added, 3 made
// true at level 2, and -2 linked to -4 as its representative.
static void decoratePlain() {
  addBclauseNoUndo(litOf(1), litOf(2));
  addBclauseNoUndo(litOf(1), litOf(-4));
  addBclauseNoUndo(litOf(1), litOf(3));
  addBclauseNoUndo(litOf(-3), litOf(4));
  litOf(3)->value = 2;
  litOf(-3)->value = 0;
  litOf(3)->level = litOf(-3)->level = 2;
  litOf(-2)->eq = litOf(-4);
}

TEST(Diagnostics, DumpsPrintTheirFormats) {
  std::string out = onTheory(kPlain, [] {
    decoratePlain();
    printf("%s", toText([](FILE *f) { printLit(litOf(1), f); }).c_str());
    printf("%s",
           toText([](FILE *f) { printClause(&THECLAUSES[1], f); }).c_str());
    printf("%s", toText([](FILE *f) {
                   printLitCls(litOf(-1)->nclauses.next, f);
                 }).c_str());
    printf("\n%s", toText([](FILE *f) {
                     for (BinLitCls *h = litOf(1)->bclauses.next; h->next;
                          h = h->next)
                       printBinLitCls(h, f);
                   }).c_str());
    printf("\n%s",
           toText([](FILE *f) { printCLAUSELIST(lenNclauses[4], f); }).c_str());
    int arr[3] = {dimacsToIndex(-5), dimacsToIndex(2), dimacsToIndex(1)};
    printf("%s", toText([&](FILE *f) { printCLAUSEARRAY(arr, 3, f); }).c_str());
    printf("%s", toText([](FILE *f) {
                   printOriginalClause(&THECLAUSES[1], f);
                 }).c_str());
    printf("%s", toText([](FILE *f) { printParents(litOf(1), f); }).c_str());
    return 0;
  });
  // Literal 1's list from the head: -1 (tautology), then 3, -4, 2 (newest
  // first); the dump sorts them descending. -2 has no binary clause (P), -3 has
  // one.
  EXPECT_EQ(out, "Lit 1[U]\n"
                 "    Equivalent Lit = 1:[U]\n"
                 "    Nary Clauses (1), 3 Clauses (1):\n"
                 "    1.#1 [1[U], 2[U], 3[T], ]\n"
                 "    \n"
                 "    Binary Clauses (4):\n"
                 "    Number of Bclauses=4\n"
                 "3[T],2[U],-1[U],-4[U],\n"
                 "Clause 1/1:\n[1[U], 2[U], 3[T], ]\n\n"
                 "#0 [-1[U], 4[U], 5[U], ]\n"
                 "3[T,],-4[U,],2[U,P],\n"
                 "Len=4, [2,-3,4,-5,]\n"
                 "Len=3, [-5,2,1,]\n"
                 "Len=3, [1/1,2/2,3/3,]/[0,0,2,]\n"
                 "Parents of Lit 1\n"
                 "Lit 2[U]\n"
                 "    Equivalent Lit = 2:[U]\n"
                 "    Nary Clauses (2), 3 Clauses (1):\n"
                 "    1.#2 [2[U], -3[F], 4[U], -5[U], ]\n"
                 "    2.#1 [1[U], 2[U], 3[T], ]\n"
                 "    \n"
                 "    Binary Clauses (2):\n"
                 "    Number of Bclauses=2\n"
                 "1[U],-2[U],\n");
}

// A hand-made input clause (-2 3 5): -2's representative is -4, and 3 is true
// at level 2.
TEST(Diagnostics, ClauseWithLevelsShowsRepresentatives) {
  std::string out = onTheory(kPlain, [] {
    decoratePlain();
    int lits[3] = {dimacsToIndex(-2), dimacsToIndex(3), dimacsToIndex(5)};
    CLAUSELIST cl{lits, 3, 1, nullptr};
    printCLAUSELISTANDLEVELS(&cl, stdout);
    return 0;
  });
  EXPECT_EQ(out, "Len=3, [-2/-4,3/3,5/5,]/[0,2,0,]\n");
}

TEST(Diagnostics, TheoryDumpCoversLiteralsAndClauses) {
  std::string dir = makeTempDir();
  std::string out = onTheory(kPlain, [&dir] {
    decoratePlain();
    printTheory((dir + "/theory.txt").c_str());
    printLits((dir + "/lits.txt").c_str());
    return 0;
  });
  EXPECT_EQ(out, ""); // both went to their files
  std::string theory = readFile(dir + "/theory.txt");
  std::string lits = readFile(dir + "/lits.txt");
  auto heads = [](const std::string &text) {
    std::string h;
    for (const std::string &line : splitLines(text))
      if (line.rfind("Lit ", 0) == 0) h += line + " ";
    return h;
  };
  EXPECT_EQ(heads(theory), "Lit -1[U] Lit 1[U] Lit -2[U] Lit 2[U] Lit -3[F] "
                           "Lit 3[T] Lit -4[U] Lit 4[U] Lit -5[U] Lit 5[U] ");
  EXPECT_NE(theory.find("Lit 5[U]\n    Equivalent Lit = 5:[U]\n"
                        "    Nary Clauses (1), 3 Clauses (1):\n"
                        "    1.#0 [-1[U], 4[U], 5[U], ]\n    \n"
                        "    Binary Clauses (1):\n    Number of Bclauses=1\n"
                        "-5[U],\n"
                        "Clause 0/1:\n[-1[U], 4[U], 5[U], ]\n\n"
                        "Clause 1/1:\n[1[U], 2[U], 3[T], ]\n\n"
                        "Clause 2/1:\n[2[U], -3[F], 4[U], -5[U], ]\n\n"),
            std::string::npos)
      << theory;
  // Only active literals, each followed by a blank line: 3 and -3 are
  // assigned, -2 is not a representative.
  EXPECT_EQ(heads(lits), "Lit -1[U] Lit 1[U] Lit 2[U] Lit -4[U] Lit 4[U] "
                         "Lit -5[U] Lit 5[U] ");
  EXPECT_EQ(countOf(lits, ",\n\nLit "), 6) << lits;
  EXPECT_EQ(lits.substr(lits.size() - 3), ",\n\n");
}

TEST(Diagnostics, TheoryDumpToUnwritablePathEnds) {
  std::string out;
  int status = runInChild(
      [] {
        if (!readCnfText(kPlain)) _exit(2);
        initProblemStats();
        initprob();
        printTheory("/nonexistent-dir/theory.txt");
        _exit(0);
      },
      &out);
  EXPECT_EQ(status, 1) << out;
}

// More than 10000 partners: all are printed, in descending order.
TEST(Diagnostics, BinaryDumpKeepsEveryPartnerOfABusyLiteral) {
  std::string cnf = "p cnf 6001 5999\n";
  for (int v = 1; v <= 5999; v++)
    cnf += std::to_string(v) + " " + std::to_string(v + 1) + " " +
           std::to_string(v + 2) + " 0\n";
  std::string out = onTheory(cnf, [] {
    for (int v = 2; v <= 6001; v++) {
      addBclauseNoUndo(litOf(1), litOf(v));
      addBclauseNoUndo(litOf(1), litOf(-v));
    }
    printBClauses(&litOf(1)->bclauses, stdout);
    return 0;
  });
  std::string want = "Number of Bclauses=12001\n";
  for (int v = 6001; v >= 2; v--) want += std::to_string(v) + "[U],";
  want += "-1[U],";
  for (int v = 2; v <= 6001; v++) want += std::to_string(-v) + "[U],";
  EXPECT_EQ(out, want);
}

TEST(Diagnostics, CmpSortsDescending) {
  int a = 3, b = -4;
  EXPECT_EQ(cmp(&a, &b), -1);
  EXPECT_EQ(cmp(&b, &a), 1);
  EXPECT_EQ(cmp(&a, &a), 0);
}

// Input (2 3), (-1 -2 4), (-1 -3 4) with 1 true and 4 false set by hand, at
// level 1, as if propagation had not run: the first pass makes -3 and then -2
// true (slot 3 in reverse file order), the second finds (2 3) falsified.
TEST(Diagnostics, FalseClauseReplayRestoresTheTheory) {
  std::string out = onTheory("p cnf 4 3\n2 3 0\n-1 -2 4 0\n-1 -3 4 0\n", [] {
    for (int l = 0; l < NLITS; l++)
      if (THELITS[l].value != 1) return 1;
    litOf(1)->value = 2;
    litOf(-1)->value = 0;
    litOf(4)->value = 0;
    litOf(-4)->value = 2;
    litOf(1)->level = litOf(-1)->level = litOf(4)->level = litOf(-4)->level = 1;
    LEVEL = 3;
    std::string before = captureStdout([] { printTheory(nullptr); });
    uint64_t trail = undoDepth();
    const UndoRec *last = undoRecord(0);
    DAG *top = topDAGStack;
    printf("#falsified=%d\n", printfalseClauses());
    std::string after = captureStdout([] { printTheory(nullptr); });
    printf("#same=%d trail=%d top=%d flag=%d\n", before == after,
           undoDepth() == trail && undoRecord(0) == last, topDAGStack == top,
           (int)CONTRADICTION.flag);
    return 0;
  });
  EXPECT_EQ(out, "Checking 1 time\n"
                 "Clause is Unit -3/-3: Len=3, [-1/-1,-3/-3,4/4,]/[1,0,1,]\n"
                 "Clause is Unit -2/-2: Len=3, [-1/-1,-2/-2,4/4,]/[1,0,1,]\n"
                 "Checking 2 time\n"
                 "Clause Falsified: Len=2, [2/2,3/3,]/[3,3,]\n"
                 "#falsified=1\n"
                 "#same=1 trail=1 top=1 flag=0\n");
}

// A clause is unit only with exactly one unassigned literal: in (1 2 3) with 1
// false and 3 merged into 2 by hand, two literals are open (one class), so
// the replay makes nothing true and stops after one pass.
TEST(Diagnostics, FalseClauseReplayCountsLiteralsNotClasses) {
  std::string out = onTheory("p cnf 3 1\n1 2 3 0\n", [] {
    litOf(1)->value = 0;
    litOf(-1)->value = 2;
    litOf(3)->eq = litOf(2);
    litOf(-3)->eq = litOf(-2);
    printf("#falsified=%d\n", printfalseClauses());
    return 0;
  });
  EXPECT_EQ(out, "Checking 1 time\n#falsified=0\n");
}

// After preprocessing has run to its fixpoint, no input clause is falsified
// or unit: one silent pass.
TEST(Diagnostics, FalseClauseReplayIsQuietAfterPreprocessing) {
  int replayed = 0;
  for (uint64_t seed = 1; seed <= 8; seed++) {
    Cnf clauses = randomCnf(seed, 16, 24, 2, 3);
    for (const auto &unit : randomCnf(seed + 100, 16, 2, 1, 1))
      clauses.push_back(unit);
    std::string cnf = cnfToText(clauses, 16);
    SCOPED_TRACE(cnf);
    std::string out = onTheory(cnf, [] {
      if (CONTRADICTION.flag) {
        printf("#refuted\n");
        return 0;
      }
      printf("#falsified=%d\n", printfalseClauses());
      return 0;
    });
    if (out == "#refuted\n") continue;
    replayed++;
    EXPECT_EQ(out, "Checking 1 time\n#falsified=0\n");
  }
  EXPECT_GE(replayed, 4);
}
