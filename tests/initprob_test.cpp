// Theory initialisation: the printed lines, the initial literal records with
// their rows and hash tables, clause numbering, subsumption by binary
// clauses, and the refusal of tables that cannot fit in memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "inference/inference.h"
#include "preprocess/preprocess.h"
#include "support/child_run.h"
#include "support/support.h"
#include "support/theory_builders.h"
#include "support/theory_views.h"

struct LinesCase {
  const char *name, *cnf;
  std::vector<std::string> lines; // in this order in the output
  bool conflict;
  int nclauses, activeLits;
};
static const LinesCase kLines[] = {
    {"single binary clause",
     "p cnf 2 1\n1 2 0\n",
     {"c NLits =4 Table size=256(256)", "c The problem has 1 binary clauses.",
      "c In reduced theory, 2 variables, 0 nary clauses, 3 binary clauses "
      "(0 nary clauses subsumed)"},
     false,
     0,
     4},
    {"unit clause",
     "p cnf 3 2\n3 0\n1 2 0\n",
     {"c In reduced theory, 2 variables, 0 nary clauses, 3 binary clauses "
      "(0 nary clauses subsumed)"},
     false,
     0,
     4},
    {"n-ary clause subsumed",
     "p cnf 3 2\n1 2 3 0\n1 2 0\n",
     {"c In reduced theory, 3 variables, 0 nary clauses, 4 binary clauses "
      "(1 nary clauses subsumed)"},
     false,
     1,
     6},
    {"units propagate through the input",
     "p cnf 4 3\n1 0\n-1 2 0\n-2 3 4 0\n",
     {"c In reduced theory, 2 variables, 0 nary clauses, 3 binary clauses "
      "(0 nary clauses subsumed)"},
     false,
     1,
     4},
    {"complementary units",
     "p cnf 1 2\n1 0\n-1 0\n",
     {"c NLits =2 Table size=256(256)", "c The problem has 0 binary clauses.",
      "c In reduced theory, 1 variables, 0 nary clauses, 1 binary clauses "
      "(0 nary clauses subsumed)"},
     true,
     0,
     2},
    {"no variables",
     "p cnf 0 0\n",
     {"c NLits =0 Table size=256(256)", "c The problem has 0 binary clauses.",
      "c In reduced theory, 0 variables, 0 nary clauses, 0 binary clauses "
      "(0 nary clauses subsumed)"},
     false,
     0,
     0},
};

TEST(Initprob, PrintsTableSizeAndReducedTheory) {
  for (const LinesCase &c : kLines) {
    expectInChild(c.name, [&] {
      std::string out = captureStdout([&] { buildTheory(c.cnf); });
      size_t at = 0;
      for (const std::string &line : c.lines) {
        size_t found = out.find(line + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << out;
        if (found != std::string::npos) at = found + line.size();
      }
      EXPECT_EQ(CONTRADICTION.flag, c.conflict);
      EXPECT_EQ(NCLAUSES, c.nclauses);
      EXPECT_EQ(NACTIVELITS, c.activeLits);
    });
  }
}

TEST(Initprob, SingleBinaryClauseCountsOnBothLiterals) {
  expectInChild("(1 v 2)", [] {
    buildTheory("p cnf 2 1\n1 2 0\n");
    EXPECT_EQ(litOf(1)->numBcls, 2);
    EXPECT_EQ(litOf(2)->numBcls, 2);
    EXPECT_EQ(litOf(-1)->numBcls, 1);
    EXPECT_EQ(litOf(-2)->numBcls, 1);
    EXPECT_EQ(litOf(1)->bclauses.next->lit, litOf(2));
    EXPECT_TRUE(haveBclause(dimacsToIndex(1), dimacsToIndex(2)));
    for (int d : {1, -1, 2, -2}) EXPECT_EQ(litOf(d)->value, 1) << d;
  });
}

// 40 variables: every literal starts alone with its tautology, which takes
// a bit but no slot of the pair table.
TEST(Initprob, LiteralsStartAsUnassignedRepresentativesWithTautologies) {
  expectInChild("40 variables", [] {
    std::string cnf = "p cnf 40 1\n";
    for (int v = 1; v <= 40; v++) cnf += std::to_string(v) + " ";
    buildTheory(cnf + "0\n");
    ASSERT_EQ(NLITS, 80);
    ASSERT_NE(bitMatrix, nullptr);
    EXPECT_EQ(pairCount, 0u);
    for (int i = 0; i < NLITS; i++) {
      SCOPED_TRACE(i);
      Lit *L = &THELITS[i];
      EXPECT_EQ(L->index, i);
      EXPECT_EQ(L->eq, L);
      EXPECT_EQ(L->value, 1);
      EXPECT_EQ(L->dagnode, nullptr);
      EXPECT_EQ(L->eqdagnode, &dagTrue);
      EXPECT_EQ(neg(L), &THELITS[i ^ 1]);
      EXPECT_EQ(L->bclauses.twin, &THELITS[i ^ 1].bclauses);
      EXPECT_EQ(L->bclauses.dag, &dagTrue);
      EXPECT_EQ(L->bclauses.next, &L->bclausesEnd);
      EXPECT_EQ(L->numBcls, 1);
      EXPECT_EQ(L->numncls, i & 1); // the clause holds the positive ones
      EXPECT_EQ(L->num3cls, 0);
      EXPECT_EQ(L->level, 0);
      for (int j = 0; j < NLITS; j++)
        EXPECT_EQ(haveBclause(i, j), j == (i ^ 1)) << j;
      EXPECT_EQ(findBclauseDAG(i, i ^ 1), &dagTrue);
    }
  });
}

// With lengths 4, 3, 3 in file order (and a unit and a binary clause, which
// get no number), the later ternary clause is number 0.
TEST(Initprob, ClausesNumberedByLengthThenReverseFileOrder) {
  expectInChild("lengths 4, 3, 3", [] {
    buildTheory("p cnf 6 5\n1 2 3 4 0\n5 0\n1 2 -3 0\n-6 5 0\n-1 2 4 0\n");
    ASSERT_EQ(NCLAUSES, 3);
    const std::vector<int> want[] = {{-1, 2, 4}, {1, 2, -3}, {1, 2, 3, 4}};
    for (int c = 0; c < 3; c++) {
      SCOPED_TRACE(c);
      Clause *C = &THECLAUSES[c];
      EXPECT_EQ(C->num, c);
      EXPECT_TRUE(C->active);
      EXPECT_EQ(C->len, (int)want[c].size());
      EXPECT_EQ(litsOf(C), want[c]);
      EXPECT_EQ(C->dag, &dagTrue);
      ASSERT_NE(C->orig, nullptr);
      EXPECT_EQ(C->orig->len, C->len);
    }
    EXPECT_EQ(THECLAUSES[0].orig, lenNclauses[3]);
    EXPECT_EQ(litOf(2)->numncls, 3);
    EXPECT_EQ(litOf(2)->num3cls, 2);
  });
}

TEST(Initprob, SubsumedClauseLeavesItsLiteralsButKeepsItsList) {
  expectInChild("(1 2 3) and (1 2)", [] {
    buildTheory("p cnf 3 2\n1 2 3 0\n1 2 0\n");
    Clause *C = &THECLAUSES[0];
    EXPECT_FALSE(C->active);
    EXPECT_EQ(litsOf(C), (std::vector<int>{1, 2, 3}));
    for (int d : {1, 2, 3}) {
      EXPECT_EQ(litOf(d)->numncls, 0) << d;
      EXPECT_EQ(litOf(d)->num3cls, 0) << d;
      EXPECT_EQ(litOf(d)->nclauses.next, &litOf(d)->nclausesEnd) << d;
    }
    EXPECT_EQ(subsumes, 1);
  });
}

// A long clause is tested against the literals' membership bits instead of
// pair by pair (the pairs would cost its length squared: two clauses of
// 200,000 literals took over a minute). Both must find the same clauses:
// each row's clause 1 .. 600 is subsumed exactly when some pair of its
// literals is a stored binary clause, with the bit matrix and with partner
// sets, sets that became rows among them.
struct LongClauseCase {
  const char *name;
  std::string binaries; // besides the clause 1 .. 600
  bool subsumed;
  bool row; // partner sets: literal 2's set has become a row
};
static std::string partnersOf2(int from, int to) {
  std::string s;
  for (int k = from; k <= to; k++) s += "2 " + std::to_string(k) + " 0\n";
  return s;
}
static const LongClauseCase kLongClause[] = {
    {"no pair inside", "1 601 0\n-5 602 0\n300 -603 0\n", false, false},
    {"first and last literal", "1 600 0\n", true, false},
    {"two in the middle, the later first", "450 3 0\n", true, false},
    {"a pair through an equal variable outside",
     "-7 601 0\n7 -601 0\n601 300 0\n", true, false},
    {"a row of partners outside", partnersOf2(601, 700), false, true},
    {"a row of partners, one inside", partnersOf2(601, 700) + "2 599 0\n", true,
     true},
};

TEST(Initprob, LongClauseSubsumedExactlyWhenAPairIsStored) {
  for (bool sets : {false, true}) {
    for (const LongClauseCase &c : kLongClause) {
      std::string label = std::string(c.name) + (sets ? ", sets" : "");
      expectInChild(label, [&c, sets] {
        if (sets) BITMATRIXMAXLITS = 6;
        std::string cnf = "p cnf 700 1\n";
        for (int v = 1; v <= 600; v++) cnf += std::to_string(v) + " ";
        buildTheory(cnf + "0\n" + c.binaries);
        ASSERT_EQ(bitMatrix == nullptr, sets);
        if (sets) {
          EXPECT_EQ(partnerSets[dimacsToIndex(2)].mask == SET_ROW, c.row);
        }
        ASSERT_EQ(NCLAUSES, 1);
        const Clause *C = &THECLAUSES[0];
        bool pair = false; // the pairs, one by one
        for (ClsLit *A = C->lits.next; A->next; A = A->next)
          for (ClsLit *B = C->lits.next; B != A; B = B->next)
            pair |= haveBclause(A->lit->index, B->lit->index);
        EXPECT_EQ(pair, c.subsumed);
        EXPECT_EQ(C->active, !c.subsumed);
        EXPECT_EQ(subsumes, c.subsumed ? 1 : 0);
      });
    }
  }
}

// The tables in the order initprob takes them, for a problem without binary
// clauses: stage 0 the bit matrix (none above BITMATRIXMAXLITS), 1 with the
// smallest pair table, 2 with the literal table.
static uint64_t tableBytes(uint64_t nlits, int stage) {
  uint64_t t = bitMatrixWords(nlits) * sizeof(uint32_t);
  if (stage >= 1) t += tableSlots(0) * sizeof(PairSlot);
  if (stage >= 2) t += nlits * sizeof(Lit);
  return t;
}

// Smallest variable count whose tables up to `stage` pass the limit.
static int firstTooLarge(int stage, uint64_t phys) {
  int lo = 1, hi = 1 << 30;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (tableBytes(2 * (uint64_t)mid, stage) > phys)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// nbinary binary clauses (all the same pair: only their count matters).
static void initTooLarge(int nvars, int nbinary = 0) {
  for (CLAUSELIST *&slot : lenNclauses) slot = nullptr;
  static int pair[2] = {0, 2};
  for (int k = 0; k < nbinary; k++)
    lenNclauses[2] = new CLAUSELIST{pair, 2, 1, lenNclauses[2]};
  NVARS = nvars;
  NLITS = 2 * nvars;
  NCLAUSES = nbinary;
  fflush(stdout);
  dup2(2, 1);
  initprob();
}

// Each table that would not fit in the memory the run may take ends the run
// with its own message, before any block is taken (so never by the
// out-of-memory killer). The limit is read before the death tests fork, so
// each child judges by the same figure. The bit matrix is refused only where
// a problem would get one: with the bound raised past a billion variables.
TEST(Initprob, TablesThatCannotFitEndWithTheirOwnMessage) {
  uint64_t phys = memoryLimit();
  ASSERT_LE(phys, physicalMemory());
  EXPECT_EXIT(
      {
        BITMATRIXMAXLITS = INT_MAX;
        initTooLarge(1000000000);
      },
      testing::ExitedWithCode(1), "FATAL ERROR: Memory Allocation Failure #2");
  ASSERT_EQ(bitMatrixWords(2000000000), 0u); // the default bound: no matrix
  int n5 = firstTooLarge(2, phys);
  ASSERT_LE(tableBytes(2 * (uint64_t)n5, 1), phys);
  EXPECT_EXIT(initTooLarge(n5), testing::ExitedWithCode(1),
              "FATAL ERROR: Memory Allocation Failure #5");
}

// Under an address-space limit (ulimit -v) the run may take only what the
// limit leaves beside what the process maps already. In 256 MB: 200,000
// variables are admitted (a literal table of 40 MB and no matrix), a million
// are not (#5), and 4,200,000 input binary clauses ask for a pair table of
// 512 MB (#1), refused before the literal table.
TEST(Initprob, AddressSpaceLimitBoundsWhatIsAdmitted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
#else
  FILE *f = fopen("/proc/self/statm", "r");
  ASSERT_NE(f, nullptr);
  unsigned long long pages = 0;
  ASSERT_EQ(fscanf(f, "%llu", &pages), 1);
  fclose(f);
  const uint64_t room = 256ull << 20;
  uint64_t mapped = pages * (uint64_t)sysconf(_SC_PAGESIZE);
  struct rlimit as;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &as), 0);
  as.rlim_cur = mapped + room;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &as), 0);
  uint64_t limit = memoryLimit();
  EXPECT_LE(limit, room);
  EXPECT_GT(limit, room / 2);
  ASSERT_LE(tableBytes(400000, 2), limit / 2);
  ASSERT_GT(tableBytes(2000000, 2), limit);
  EXPECT_EXIT(
      {
        initTooLarge(200000);
        fprintf(stderr, "admitted\n");
        exit(0);
      },
      testing::ExitedWithCode(0), "admitted");
  EXPECT_EXIT(initTooLarge(1000000), testing::ExitedWithCode(1),
              "FATAL ERROR: Memory Allocation Failure #5");
  ASSERT_GT(tableSlots(4200000) * sizeof(PairSlot), limit);
  EXPECT_EXIT(initTooLarge(100, 4200000), testing::ExitedWithCode(1),
              "FATAL ERROR: Memory Allocation Failure #1");
#endif
}
