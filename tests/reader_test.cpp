// The DIMACS reader: what it keeps of each clause and in which slot and
// order, the renumbering, its two summary lines, and every way it refuses an
// input (with its message, the file closed again). Clauses are compared as
// DIMACS literals after renumbering, each slot in its list order.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/child_run.h"
#include "support/support.h"
#include "theory/theory.h"

namespace {

// slot -> its clauses in list order (reverse file order)
using Slots = std::map<int, Cnf>;

// Walks the list heads for slots 0 to 255 and turns each stored literal back into a DIMACS number.
// A slot without clauses gets no map entry, because s[slot] is touched only inside the inner loop.
// Tests can therefore compare the whole map with ==, and a clause in an unexpected slot makes it
// fail.
Slots readSlots() {
  Slots s;
  for (int slot = 0; slot < 256; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next) {
      EXPECT_EQ(cl->flag, 1);
      std::vector<int> c;
      // The length comes from the clause, not from the slot number, since slot 255 holds clauses
      // of differing lengths.
      for (int j = 0; j < cl->len; j++) c.push_back(indexToDimacs(cl->lits[j]));
      s[slot].push_back(c);
    }
  return s;
}

// Counts the entries of /proc/self/fd. The figure includes "." and ".." and the descriptor opendir
// itself holds, so it means nothing alone. Those extras are the same at each call, so two equal
// results mean that no descriptor was left open in between.
int openFiles() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) n++;
    // Releases the descriptor used for counting. Without this each call would raise the next count
    // by one and look like a leak in the reader.
    closedir(d);
  }
  return n;
}

// Reads text with a clean conflict record; the output is what was printed.
bool readText(const std::string &text, std::string *out) {
  // The record is a global that an earlier case may have left at 1. Clearing it first ties a flag
  // seen afterwards to this read.
  CONTRADICTION.flag = 0;
  // The capture helper hands back the printed text, so the reader's own result leaves the lambda
  // through this variable.
  bool ok = false;
  *out = captureStdout([&] { ok = readCnfText(text); });
  return ok;
}

// The expected figures describe the state after reading, not the parameter line. nvars counts the
// variables that occur: "p cnf 5 2" with literals 1, 5, -5 and 3 gives 3. nclauses counts the
// clauses found in the file, tautologies included, so it can exceed the number of clauses listed
// in slots. Within a slot the last clause of the file is written first.
struct KeepCase {
  const char *name, *cnf;
  int nvars, nclauses;
  Slots slots;
};

// clang-format off
const KeepCase kKeep[] = {
  {"comments and blank lines before p", "c one\n\nc two\n  \np cnf 3 2\n1 -2 0\n2 3 0\n",
   3, 2, {{2, {{2, 3}, {1, -2}}}}},
  {"indented comments and an indented parameter line", "  c x\n\tc y\n \t p cnf 3 1\n1 2 3 0\n",
   3, 1, {{3, {{1, 2, 3}}}}},
  {"blanks after the counts", "p cnf 3 1 \t \r\n1 2 3 0\n", 3, 1, {{3, {{1, 2, 3}}}}},
  {"duplicate dropped, first kept", "p cnf 2 1\n1 1 -2 0\n", 2, 1, {{2, {{1, -2}}}}},
  {"duplicates down to a unit", "p cnf 1 1\n1 1 0\n", 1, 1, {{1, {{1}}}}},
  {"tautology dropped but counted", "p cnf 2 2\n1 -1 2 0\n1 2 0\n", 2, 2, {{2, {{1, 2}}}}},
  {"file ends before the announced clauses", "p cnf 3 5\n1 2 0\n2 3 0\n",
   3, 2, {{2, {{2, 3}, {1, 2}}}}},
  {"clauses span and share lines", "p cnf 4 3\n1\n2\n3 0 -4\n2 0 4 -3 0\n",
   4, 3, {{2, {{4, -3}, {-4, 2}}}, {3, {{1, 2, 3}}}}},
  {"clauses beyond the declared count are read", "p cnf 2 1\n1 2 0\n-1 0\n2 0\n",
   2, 3, {{1, {{2}, {-1}}}, {2, {{1, 2}}}}},
  {"a tautology beyond the count still counts", "p cnf 2 1\n1 2 0\n1 -1 0\n",
   2, 2, {{2, {{1, 2}}}}},
  {"CRLF line ends", "c x\r\np cnf 3 2\r\n1 -2 0\r\n\r\n2 3 0\r\n",
   3, 2, {{2, {{2, 3}, {1, -2}}}}},
  {"tabs and other blanks", "p\tcnf\t3 \t2\n1\t-2\t0\v2\f3\r0\n",
   3, 2, {{2, {{2, 3}, {1, -2}}}}},
  {"signs and leading zeros as %d reads them", "p cnf 3 1\n+01 -002 3 00\n",
   3, 1, {{3, {{1, -2, 3}}}}},
  {"comment line between clauses", "p cnf 3 2\n1 2 0\nc 7 0\n2 3 0\n",
   3, 2, {{2, {{2, 3}, {1, 2}}}}},
  {"comment line inside a clause", "p cnf 3 1\n1 2\n  c 9 9\nc\n3 0\n",
   3, 1, {{3, {{1, 2, 3}}}}},
  {"comments after a clause's 0", "p cnf 3 3\n1 -2 0 c 3 0\n2 3 0 1 0c\n",
   3, 3, {{1, {{1}}}, {2, {{2, 3}, {1, -2}}}}},
  {"per cent sign ends the clauses", "p cnf 3 4\n1 2 0\n2 3 0\n%\n0\n\n",
   3, 2, {{2, {{2, 3}, {1, 2}}}}},
  {"p cnf 0 0 alone", "p cnf 0 0\n", 0, 0, {}},
  {"renumbered over unused variables", "p cnf 5 2\n1 5 0\n-5 3 0\n",
   3, 2, {{2, {{-3, 2}, {1, 3}}}}},
};
// clang-format on

// The read's memory follows the variables that occur, not the count the file
// declares nor how high their numbers go: each problem reads within a 64 MiB
// address-space limit (the last three took 9.4 GB, 2.1 GB and 8 GB), with the
// variables renumbered in the order of the file's numbers and every clause as
// written, less duplicates and tautologies. The limit cannot be set under
// AddressSanitizer, which reserves its shadow memory up front.
TEST(Reader, MemoryFollowsTheVariablesUsed) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "address-space limit not usable under AddressSanitizer";
#else
  // A long clause over variables above a billion, written from the highest
  // down with alternating signs, its first five literals repeated, and then
  // one clause that is a tautology: it keeps its 40 literals in file order.
  const int kHigh = 1000000000;
  // The text of the long clause, of the tautology, and of what should be left of the long clause
  // after renumbering, where variable kHigh + k becomes k.
  std::string longClause, tautology, kept;
  for (int i = 1; i <= 45; i++) {
    // k runs from 40 down to 1 and then starts again at 40 for i = 41 to 45. The sign alternates
    // with i, and since 40 is even a repeat has the sign of its first occurrence: i = 1 and i = 41
    // both give +40. The repeats are therefore duplicates and do not make the clause a tautology.
    int k = 40 - (i - 1) % 40, sign = i % 2 ? 1 : -1;
    longClause += std::to_string(sign * (kHigh + k)) + " ";
    if (i <= 40) kept += std::to_string(sign * k) + " ";
    // Takes kHigh + 40 down to kHigh + 6, all positive. The case table appends the negation of
    // kHigh + 40, so the clash lies between the first literal and the last.
    if (i <= 35) tautology += std::to_string(kHigh + k) + " ";
  }
  // orig_varnum holds file variables counted from 0, so variable kHigh + k is expected as kHigh +
  // k - 1; the first entry is 1000000000.
  std::string orig40;
  for (int k = 1; k <= 40; k++) orig40 += std::to_string(kHigh + k - 1) + " ";
  std::string count33, orig33;
  for (int v = 1; v <= 33; v++) {
    count33 += std::to_string(v) + " ";
    orig33 += std::to_string(v - 1) + " ";
  }
  // In the first case variables 1 and 3 become 1 and 2. The wanted text is then "2 | 0 2 | 1: 2 ;
  // 2: 1 -2 ;": two variables, their zero-based file numbers 0 and 2, the unit clause 3 as 2 in
  // slot 1, and "1 -3" as "1 -2" in slot 2.
  struct Case {
    const char *name;
    std::string cnf, want; // want: NVARS | orig_varnum | clauses by slot
  };
  // 1073741823 is the highest variable count whose double, 2147483646, still fits in an int. One
  // more is refused, as the table of bad inputs shows.
  const Case kCases[] = {
      {"a billion declared, two used", "p cnf 1000000000 2\n1 -3 0\n3 0\n",
       "2 | 0 2 | 1: 2 ; 2: 1 -2 ;"},
      {"one clause on the highest variable",
       "p cnf 1073741823 1\n1073741823 -1 0\n", "2 | 0 1073741822 | 2: 2 -1 ;"},
      {"33 literals, a billion declared",
       "p cnf 1000000000 1\n" + count33 + "0\n",
       "33 | " + orig33 + "| 33: " + count33 + ";"},
      {"long clauses on high variables",
       "p cnf 1073741823 2\n" + longClause + "0\n" + tautology + "-" +
           std::to_string(kHigh + 40) + " 0\n",
       "40 | " + orig40 + "| 40: " + kept + ";"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    // The limit has to be set in a child: it holds for a whole process, and an unprivileged
    // process cannot raise its hard limit again. The results come back as printed text because the
    // child's globals are not visible here.
    int status = runInChild(
        [&c] {
          struct rlimit lim = {64u << 20, 64u << 20};
          setrlimit(RLIMIT_AS, &lim);
          // A refused input returns before any "<" is printed, which the parent then reports as
          // not read, together with the reader's message.
          if (!readCnfText(c.cnf)) return;
          // The angle brackets mark off the result from the summary lines the reader prints to the
          // same output.
          printf("<%d |", NVARS);
          for (int v = 0; v < NVARS; v++) printf(" %d", orig_varnum[v]);
          printf(" |");
          // The map is walked in ascending slot order, so the text does not depend on the order of
          // the clauses in the file, except within a slot.
          for (const auto &[slot, clauses] : readSlots()) {
            printf(" %d:", slot);
            for (const auto &clause : clauses) {
              for (int lit : clause) printf(" %d", lit);
              printf(" ;");
            }
          }
          printf(">\n");
        },
        &out);
    EXPECT_EQ(status, 0) << out;
    size_t from = out.find('<'), to = out.find('>');
    // Without both marks the substr below would work on npos. The failure is recorded here and the
    // loop goes on to the next case.
    if (from == std::string::npos || to == std::string::npos) {
      ADD_FAILURE() << "not read: " << out;
      continue;
    }
    EXPECT_EQ(out.substr(from + 1, to - from - 1), c.want);
  }
#endif
}

// The cases are read one after another in the same process, so the exact comparison of the slots
// also fails if clauses of an earlier problem survive into the next read.
TEST(Reader, KeepsClausesBySlotInReverseFileOrder) {
  // Taken once before the loop, so a descriptor left open by one case shows in that case and in
  // those after it.
  int before = openFiles();
  for (const KeepCase &c : kKeep) {
    SCOPED_TRACE(c.name);
    std::string out;
    // The checks below look at globals that a refused read need not have filled in, so a refusal
    // ends the test here.
    ASSERT_TRUE(readText(c.cnf, &out)) << out;
    EXPECT_EQ(CONTRADICTION.flag, 0);
    EXPECT_EQ(NVARS, c.nvars);
    // Two literals for each variable that is left after renumbering, not for each declared one.
    EXPECT_EQ(NLITS, 2 * c.nvars);
    EXPECT_EQ(NCLAUSES, c.nclauses);
    EXPECT_EQ(readSlots(), c.slots);
    EXPECT_EQ(openFiles(), before) << "the file is closed again";
  }
}

// New numbers follow the size of the file's numbers, not the order of appearance. Variables 1, 3
// and 5 become 1, 2 and 3, recorded from 0 as 0, 2, 4. In the second problem "3 -1 2" still gives
// 0, 1, 2.
TEST(Reader, RenumberingMapsBackToFileVariables) {
  std::string out;
  ASSERT_TRUE(readText("p cnf 5 2\n1 5 0\n-5 3 0\n", &out));
  // Must stop the test on failure, because the next check reads three entries straight from the
  // array.
  ASSERT_EQ(NVARS, 3);
  EXPECT_EQ(std::vector<int>(orig_varnum, orig_varnum + 3),
            (std::vector<int>{0, 2, 4}));
  // Variables 2 and 4 are declared but never occur, so the line about having no gaps must be
  // missing. The second problem uses all of its variables and must print it.
  EXPECT_EQ(out.find("c Theory has no gaps"), std::string::npos);

  ASSERT_TRUE(readText("p cnf 3 1\n3 -1 2 0\n", &out));
  EXPECT_EQ(std::vector<int>(orig_varnum, orig_varnum + 3),
            (std::vector<int>{0, 1, 2}));
  EXPECT_NE(out.find("c Theory has no gaps\n"), std::string::npos);
}

// Slot 255 holds every clause of 255 literals or more at its full length; the
// long ones also take the reader past any fixed clause buffer, and past the
// short-clause duplicate scan.
TEST(Reader, ReadsClausesOfAnyLength) {
  // slot and len are expected after duplicates are removed: 40 literals written twice are 80 in
  // the text but land in slot 40 with length 40. The tautology cases have 0 for both, which the
  // test does not use.
  struct LongCase {
    const char *name;
    int distinct, repeats; // literals 1..distinct, each written `repeats` times
    bool tautology;        // -1 appended at the end
    int slot, len;
  };
  // 254 and 255 sit on either side of the point where slots stop matching lengths; the larger
  // sizes share slot 255.
  const LongCase kLong[] = {{"254 literals", 254, 1, false, 254, 254},
                            {"255 literals", 255, 1, false, 255, 255},
                            {"300 literals", 300, 1, false, 255, 300},
                            {"5000 literals", 5000, 1, false, 255, 5000},
                            {"3000 written twice", 3000, 2, false, 255, 3000},
                            {"40 written twice", 40, 2, false, 40, 40},
                            {"4000 and then -1", 4000, 1, true, 0, 0},
                            {"20 and then -1", 20, 1, true, 0, 0}};
  for (const LongCase &c : kLong) {
    SCOPED_TRACE(c.name);
    std::string text = "p cnf " + std::to_string(c.distinct) + " 2\n";
    // Odd variables are written positive and even ones negative: 1 -2 3 -4 and so on. A line break
    // after each 16th variable makes the clause span lines.
    for (int r = 0; r < c.repeats; r++)
      for (int v = 1; v <= c.distinct; v++)
        text += std::to_string(v % 2 ? v : -v) + (v % 16 ? " " : "\n");
    // Clashes with the literal 1 at the very start, so the tautology shows only when the last
    // literal is compared with the first.
    if (c.tautology) text += "-1 ";
    // The short clause after the long one shows that reading goes on at the right place, even when
    // the long one is dropped.
    text += "0\n1 2 0\n";
    std::string out;
    ASSERT_TRUE(readText(text, &out)) << out;
    Slots s = readSlots();
    EXPECT_EQ(s[2], (Cnf{{1, 2}}));
    if (c.tautology) {
      // Only the slot of the short clause may exist, so the tautology was stored nowhere.
      EXPECT_EQ(s.size(), 1u);
      continue;
    }
    ASSERT_EQ(s[c.slot].size(), 1u);
    std::vector<int> want;
    for (int v = 1; v <= c.distinct; v++) want.push_back(v % 2 ? v : -v);
    EXPECT_EQ(s[c.slot][0], want);
    // The head of the list can be dereferenced because the check above found exactly one clause in
    // this slot.
    EXPECT_EQ(lenNclauses[c.slot]->len, c.len);
  }
}

// A problem of a few megabytes, so that numbers, comment lines and line ends
// fall across the boundaries of the reader's input chunks; every clause must
// come out as written (less duplicates and tautologies).
TEST(Reader, LargeInputMatchesWhatWasWritten) {
  const int nvars = 2000, nclauses = 300000;
  Cnf cnf = randomCnf(11, nvars, nclauses, 1, 6);
  // The fixed seed gives the same separators and comment lines on each run, so a failure can be
  // repeated.
  std::mt19937 rng(5);
  // Some separators contain a line end, so clauses are also broken across lines, with and without
  // a carriage return.
  const char *blanks[] = {" ", "  ", "\t", "\n", "\r\n", " \n"};
  std::string text = "c generated\np cnf " + std::to_string(nvars) + " " +
                     std::to_string(nclauses) + "\n";
  Slots want;
  for (const auto &c : cnf) {
    for (int l : c) text += std::to_string(l) + blanks[rng() % 6];
    // About one clause in 50 is followed by a comment line. Its numbers end in a 0 like a clause,
    // so reading them by mistake would add a clause and change both the count and the slots.
    text += rng() % 50 ? "0\n" : "0\nc a comment line 1 2 3 0\n";
    // Works out the expected clause by plain search: 3 -1 3 is kept as 3 -1, while 2 5 -2 is a
    // tautology because -l is already in kept when the last literal arrives.
    std::vector<int> kept;
    bool tautology = false;
    for (int l : c) {
      if (std::find(kept.begin(), kept.end(), -l) != kept.end())
        tautology = true;
      if (std::find(kept.begin(), kept.end(), l) == kept.end())
        kept.push_back(l);
    }
    // The slot follows from the length without duplicates. A tautology adds nothing here, yet it
    // stays in the NCLAUSES figure checked below.
    if (!tautology) want[std::min<int>(kept.size(), 255)].push_back(kept);
  }
  // The lists were built in file order, and the reader's lists run the other way.
  for (auto &[slot, list] : want) std::reverse(list.begin(), list.end());
  // Guards the premise of the test: with input chunks of a megabyte, the text must cross several
  // boundaries.
  ASSERT_GT(text.size(), 3u << 20);
  std::string out;
  ASSERT_TRUE(readText(text, &out)) << out;
  // Were a variable missing, renumbering would shift the literals and the comparison with the
  // written clauses would no longer hold.
  ASSERT_EQ(NVARS, nvars) << "every variable occurs, so none is renumbered";
  EXPECT_EQ(NCLAUSES, nclauses);
  // Compared inside EXPECT_TRUE, which keeps the two large maps out of a failure message.
  EXPECT_TRUE(readSlots() == want);
}

TEST(Reader, EmptyClauseIsAContradiction) {
  // An empty clause within the declared count ends the read at once: the second input is accepted
  // although "x" follows, a token that is refused elsewhere. The third ends right after the 0,
  // without a line end.
  const char *kEmpty[] = {"p cnf 2 3\n1 2 0\n0\n1 0\n", "p cnf 2 2\n0\n1 x 0\n",
                          "p cnf 1 1\n  0"};
  for (const char *cnf : kEmpty) {
    SCOPED_TRACE(cnf);
    std::string out;
    ASSERT_TRUE(readText(cnf, &out));
    EXPECT_EQ(CONTRADICTION.flag, 1);
    // Both sides of the recorded derivation point to the shared dagTrue node.
    EXPECT_EQ(CONTRADICTION.dag.left.dag, &dagTrue);
    EXPECT_EQ(CONTRADICTION.dag.right.dag, &dagTrue);
    EXPECT_EQ(out, "") << "no summary lines on this path";
  }
  std::string out;
  // Only one clause is declared, so the empty one is the second. Reading stops there with "2 0"
  // still unread, which is why the warning says "more" and gives no total.
  ASSERT_TRUE(readText("p cnf 2 1\n1 0\n0\n2 0\n", &out));
  EXPECT_EQ(CONTRADICTION.flag, 1) << "an empty clause beyond the count";
  EXPECT_EQ(out,
            "c Warning: the parameter line declares 1 clauses, the file has "
            "more.\n");
}

// out is the complete printed text. The first line counts each clause that is not binary as nary,
// units and tautologies included; the second counts only kept clauses longer than two. In the
// second case a tautology, a unit and clauses of 3 and 4 literals give 4 nary, 2 non-binary and an
// average of (3 + 4) / 2 = 3.500.
struct SummaryCase {
  const char *name, *cnf, *out;
};
// clang-format off
const SummaryCase kSummary[] = {
  {"two binary clauses", "c c\n\np cnf 3 2\n1 -2 0\n2 3 0\n",
   "c Inital problem has 3 variables, 0 nary clauses (2 binary clauses).\n"
   "c Num non-binary clauses 0, Average non-binary clause length 0.000\n"
   "c Theory has no gaps\n"},
  {"units and tautologies count as nary", "p cnf 4 4\n1 -1 2 0\n4 0\n1 2 3 0\n1 2 3 -4 0\n",
   "c Inital problem has 4 variables, 4 nary clauses (0 binary clauses).\n"
   "c Num non-binary clauses 2, Average non-binary clause length 3.500\n"
   "c Theory has no gaps\n"},
  {"figures before renumbering", "p cnf 5 2\n1 5 0\n-5 3 2 0\n",
   "c Inital problem has 5 variables, 1 nary clauses (1 binary clauses).\n"
   "c Num non-binary clauses 1, Average non-binary clause length 3.000\n"},
  {"more clauses than declared: one warning line first", "p cnf 2 1\n1 2 0\n-1 0\n",
   "c Warning: the parameter line declares 1 clauses, the file has 2.\n"
   "c Inital problem has 2 variables, 1 nary clauses (1 binary clauses).\n"
   "c Num non-binary clauses 0, Average non-binary clause length 0.000\n"
   "c Theory has no gaps\n"},
  {"fewer clauses than declared", "p cnf 3 4\n1 2 3 0\n%\n",
   "c Warning: the parameter line declares 4 clauses, the file has 1.\n"
   "c Inital problem has 3 variables, 1 nary clauses (0 binary clauses).\n"
   "c Num non-binary clauses 1, Average non-binary clause length 3.000\n"
   "c Theory has no gaps\n"},
  {"p cnf 0 0", "p cnf 0 0\n",
   "c Inital problem has 0 variables, 0 nary clauses (0 binary clauses).\n"
   "c Num non-binary clauses 0, Average non-binary clause length 0.000\n"
   "c Theory has no gaps\n"},
};
// clang-format on

TEST(Reader, PrintsTheTwoSummaryLines) {
  for (const SummaryCase &c : kSummary) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(readText(c.cnf, &out));
    EXPECT_EQ(out, c.out);
  }
}

// The placeholder is needed because the name of the input is known only at run time. Messages
// about single literals or tokens carry no file name.
struct RefuseCase {
  const char *name, *cnf, *out; // "{file}" in out stands for the file name
};
// clang-format off
const RefuseCase kRefuse[] = {
  {"empty file", "", "Problems finding parameter line in input {file}\n"},
  {"only comments", "c a\nc b\n", "Problems finding parameter line in input {file}\n"},
  {"a clause before the parameter line", "1 0\n-1 0\np cnf 1 1\n1 0\n",
   "Read illegal token '1' before the parameter line in input {file}!\n"},
  {"a word line before it", "c\nx y\np cnf 3 1\n1 0\n",
   "Read illegal token 'x' before the parameter line in input {file}!\n"},
  {"p glued to its word", "pcnf 3 1\n1 2 3 0\n",
   "Read illegal token 'pcnf' before the parameter line in input {file}!\n"},
  {"nothing after the p", "c\np \n\n", "Problems finding parameter line in input {file}\n"},
  {"p alone at the end", "p", "Problems finding parameter line in input {file}\n"},
  {"no counts", "p cnf\n", "Problems finding parameter line in input {file}\n"},
  {"counts on the next line", "p cnf\n3 1\n1 0\n", "Problems finding parameter line in input {file}\n"},
  {"one count", "p cnf 3\n1 0\n", "Problems finding parameter line in input {file}\n"},
  {"unreadable clause count", "p cnf 3 x\n1 0\n", "Problems finding parameter line in input {file}\n"},
  {"counts glued together", "p cnf 3+2\n1 0\n", "Problems finding parameter line in input {file}\n"},
  {"format dnf", "p dnf 3 1\n1 0\n",
   "Unknown format 'dnf' in the parameter line of input {file} (only cnf is read)!\n"},
  {"format cnf2", "p cnf2 3 1\n1 0\n",
   "Unknown format 'cnf2' in the parameter line of input {file} (only cnf is read)!\n"},
  {"format checked before the counts", "p wcnf\n",
   "Unknown format 'wcnf' in the parameter line of input {file} (only cnf is read)!\n"},
  {"a third count", "p cnf 3 3 0\n1 0\n",
   "Read illegal text '0' after the counts of the parameter line in input {file}!\n"},
  {"a word glued to the count", "p cnf 3 1x\n1 0\n",
   "Read illegal text 'x' after the counts of the parameter line in input {file}!\n"},
  {"a c right after the counts", "p cnf 3 1 c\n1 0\n",
   "Read illegal text 'c' after the counts of the parameter line in input {file}!\n"},
  {"extra text at the end of the file", "p cnf 3 1 9",
   "Read illegal text '9' after the counts of the parameter line in input {file}!\n"},
  {"long extra text is cut", "p cnf 3 1 aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb cccccccccccccccccccc dddd\n",
   "Read illegal text 'aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb cccccccccccccccccc...' "
   "after the counts of the parameter line in input {file}!\n"},
  {"negative variable count", "p cnf -1 5\n", "Illegal parameters specified, #vars = -1, #clauses = 5!\n"},
  {"negative clause count", "p cnf 1 -5\n", "Illegal parameters specified, #vars = 1, #clauses = -5!\n"},
  {"2 * vars beyond int", "p cnf 1073741824 1\n1 0\n",
   "Illegal parameters specified, #vars = 1073741824, #clauses = 1!\n"},
  {"vars beyond int", "p cnf 4294967297 1\n1 0\n",
   "Illegal parameters specified, #vars = 4294967297, #clauses = 1!\n"},
  {"clauses beyond int", "p cnf 3 -2147483649\n",
   "Illegal parameters specified, #vars = 3, #clauses = -2147483649!\n"},
  {"literal above the variables", "p cnf 3 2\n1 2 0\n4 0\n", "Read illegal literal 4 in file, #vars = 3!\n"},
  {"negative literal above", "p cnf 3 1\n1 -4 0\n", "Read illegal literal -4 in file, #vars = 3!\n"},
  {"most negative int", "p cnf 3 1\n-2147483648 0\n",
   "Read illegal literal -2147483648 in file, #vars = 3!\n"},
  {"just beyond int", "p cnf 3 1\n2147483648 0\n", "Read illegal literal 2147483648 in file, #vars = 3!\n"},
  {"far beyond int", "p cnf 3 1\n-000123456789012345678901x 0\n",
   "Read illegal literal -123456789012345678901 in file, #vars = 3!\n"},
  {"a word among the literals", "p cnf 3 1\n1 two 0\n", "Read illegal token 'two' in file!\n"},
  {"a sign alone", "p cnf 3 1\n1 - 2 0\n", "Read illegal token '-' in file!\n"},
  {"a sign before a word", "p cnf 3 1\n1 -x 0\n", "Read illegal token '-x' in file!\n"},
  // a number is a token of its own: none of these is two literals
  {"literals glued by a minus", "p cnf 2 3\n1-2 0\n-1 0\n2 0\n", "Read illegal token '1-2' in file!\n"},
  {"literals glued by a plus", "p cnf 2 2\n1+2 0\n-1 0\n", "Read illegal token '1+2' in file!\n"},
  {"a 0 glued to the next clause", "p cnf 2 2\n1 0-1 0\n", "Read illegal token '0-1' in file!\n"},
  {"an empty clause glued to a word", "p cnf 2 2\n1 0\n0x\n", "Read illegal token '0x' in file!\n"},
  {"a c glued to a literal", "p cnf 3 1\n1 2c 0\n", "Read illegal token 'c' in file!\n"},
  {"a c after a literal on the line", "p cnf 3 2\n1 2 c note\n2 0\n", "Read illegal token 'c' in file!\n"},
  {"junk beyond the declared clauses", "p cnf 2 1\n1 2 0\n3 junk 0\n",
   "Read illegal literal 3 in file, #vars = 2!\n"},
  {"last clause without its 0", "p cnf 3 2\n1 2 0\n1 2 3",
   "Read a clause without its closing 0 at the end of the clauses in input {file}!\n"},
  {"last clause without its 0, blanks after it", "p cnf 3 2\n1 2 0\n1 2 3 \n\n",
   "Read a clause without its closing 0 at the end of the clauses in input {file}!\n"},
  {"per cent sign inside a clause", "p cnf 3 2\n1 2 0\n2 3 %\n",
   "Read a clause without its closing 0 at the end of the clauses in input {file}!\n"},
  {"a long token is cut", "p cnf 3 1\n1 yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy 0\n",
   "Read illegal token 'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...' in file!\n"},
};
// clang-format on

// A sign glued to the number before it is refused where the reader's chunk
// of text (a megabyte) ends between them too: "1-2" at each offset around
// the first boundary.
TEST(Reader, GluedSignAcrossTheReadersChunks) {
  const size_t kChunk = 1 << 20;
  const std::string head = "p cnf 2 2\n";
  // at is the offset of the "1" in the text. At kChunk - 1 the boundary falls between "1" and "-",
  // and at kChunk - 2 between "-" and "2"; the other offsets keep the token on one side.
  for (size_t at = kChunk - 3; at <= kChunk + 1; at++) {
    SCOPED_TRACE(at);
    // head is part of the offset, so the padding is shorter by its size. Split into two literals,
    // the text would be a valid problem with two clauses, so a missed glue shows as an accepted
    // input.
    std::string text =
        head + std::string(at - head.size(), ' ') + "1-2 0\n-1 0\n";
    std::string out;
    EXPECT_FALSE(readText(text, &out));
    EXPECT_EQ(out, "Read illegal token '1-2' in file!\n");
  }
}

TEST(Reader, RefusesBadInputWithItsMessage) {
  int before = openFiles();
  for (const RefuseCase &c : kRefuse) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_FALSE(readText(c.cnf, &out));
    std::string want = c.out;
    // Replaces the six characters of the placeholder; a message without one is compared as it
    // stands.
    size_t at = want.find("{file}");
    if (at != std::string::npos) want.replace(at, 6, filename);
    EXPECT_EQ(out, want);
    EXPECT_EQ(CONTRADICTION.flag, 0)
        << "bad input never reads as unsatisfiable";
    EXPECT_EQ(openFiles(), before) << "the file is closed again";
  }
  // Calls readProblem directly, since a path that does not exist has no text to write first. The
  // end of the message is the system's own error text for a missing file.
  std::string out = captureStdout(
      [] { EXPECT_FALSE(readProblem("/nonexistent/problem.cnf")); });
  EXPECT_EQ(out, "Error opening input '/nonexistent/problem.cnf': No such "
                 "file or directory!\n");
  EXPECT_EQ(openFiles(), before);
}

} // namespace
