// Test support for resolution, equality reduction and hits; see
// infb_support.h.
#include "support/infb_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "driver/driver.h"
#include "inference/inference.h"
#include "search/search.h"
#include "theory/theory.h"

// Failed parts of the running test so far; a child inherits the parent's, so
// it judges only the ones its body adds.
static int failedParts() {
  const testing::TestResult *r =
      testing::UnitTest::GetInstance()->current_test_info()->result();
  int n = 0;
  for (int k = 0; k < r->total_part_count(); k++)
    if (r->GetTestPartResult(k).failed()) n++;
  return n;
}

// Counts the failed parts before and after body in the child and exits with 3 when the number
// grew. A crash gives 128 + signal instead, so both end as one failure here, with the label and
// what the child printed.
void checkInChild(const std::string &label, const std::function<void()> &body) {
  std::string out;
  int status = runInChild(
      [&] {
        int before = failedParts();
        body();
        fflush(stdout);
        if (failedParts() > before) _exit(3);
      },
      &out);
  EXPECT_EQ(status, 0) << "case: " << label << "\n" << out;
}

Lit *litFor(int dimacs) { return &THELITS[dimacsToIndex(dimacs)]; }
int indexFor(int dimacs) { return dimacsToIndex(dimacs); }

DAG *decisionReason(int dimacs, int lev) {
  DAG *d = newDAGNode();
  d->type = 1;
  d->mark = 0;
  d->left.lit = dimacsToIndex(dimacs);
  d->right.level = lev;
  return d;
}

// Compares the children by address and in order: the same two reasons the other way round do not
// match, nor does an equal copy of one. A null d gives false.
bool isAnd(const DAG *d, const DAG *left, const DAG *right) {
  return d && d->type == 0 && d->left.dag == left && d->right.dag == right;
}

void startLevel(int lev) {
  LEVEL = lev;
  pushLevelMarker();
}

// Takes literal indices, not DIMACS numbers. next is cleared, so the record is a complete list of
// one that bclsText can walk.
bcls *bclsRecord(int a, int b, DAG *d) {
  bcls *r = allocBcls();
  r->lit1 = a;
  r->lit2 = b;
  r->dag = d;
  r->next = nullptr;
  return r;
}

static std::string joined(const std::vector<std::string> &parts) {
  std::string s;
  for (const std::string &p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}

std::string upstackText() {
  std::vector<std::string> parts;
  for (int k = 0; k < upstack->count; k++)
    parts.push_back(std::to_string(indexToDimacs(upstack->items[k])));
  return joined(parts);
}

std::string bclsText(const bcls *top) {
  std::vector<std::string> parts;
  for (const bcls *r = top; r; r = r->next)
    parts.push_back("(" + std::to_string(indexToDimacs(r->lit1)) + " " +
                    std::to_string(indexToDimacs(r->lit2)) + ")");
  return joined(parts);
}

// Stored pairs in DIMACS numbers, smaller first, sorted.
static std::vector<std::pair<int, int>> storedPairs(bool withTautologies) {
  std::vector<std::pair<int, int>> pairs;
  for (int hi = 0; hi < NLITS; hi++)
    for (int lo = 0; lo <= hi; lo++) {
      if (!haveBclause(lo, hi)) continue;
      // A literal and its complement differ only in the lowest bit of the index, so 4 and 5 form a
      // tautology.
      if (!withTautologies && lo == (hi ^ 1)) continue;
      int a = indexToDimacs(lo), b = indexToDimacs(hi);
      // Index order need not be DIMACS order, so the two numbers are put in order again.
      pairs.push_back({std::min(a, b), std::max(a, b)});
    }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::string storedText() {
  std::vector<std::string> parts;
  for (auto [a, b] : storedPairs(false))
    parts.push_back("(" + std::to_string(a) + " " + std::to_string(b) + ")");
  return joined(parts);
}

std::string clauseText(const Clause *C) {
  if (!C->active) return "inactive";
  std::vector<std::string> parts;
  // The list has a head node inside the clause and ends in a node whose next is null. Neither is
  // read as a literal: the walk starts after the head and stops on the end node.
  for (const ClsLit *c = C->lits.next; c->next; c = c->next)
    parts.push_back(std::to_string(indexToDimacs(c->lit->index)));
  return joined(parts);
}

// Looks a clause up by its orig record, not by the current list that clauseText prints, so it can
// be found after that list has changed. Order does not matter but repeats do: {1, 1, 2} does not
// match {1, 2}. The first of several equal clauses is returned, and null when there is none.
Clause *clauseFrom(const std::vector<int> &dimacs) {
  std::vector<int> want;
  for (int d : dimacs) want.push_back(dimacsToIndex(d));
  std::sort(want.begin(), want.end());
  for (int k = 0; k < NCLAUSES; k++) {
    CLAUSELIST *o = THECLAUSES[k].orig;
    if (!o) continue;
    std::vector<int> have(o->lits, o->lits + o->len);
    std::sort(have.begin(), have.end());
    if (have == want) return &THECLAUSES[k];
  }
  return nullptr;
}

void dropQueues() { emptyStacks(); }

// v is a copy, so sorting leaves the caller's list alone. {3, 1} gives "3,1," when ordered and
// "1,3," otherwise.
static std::string listText(std::vector<int> v, bool ordered) {
  if (!ordered) std::sort(v.begin(), v.end());
  std::string s;
  for (int x : v) s += std::to_string(x) + ",";
  return s;
}

// Writes the theory and its queues as text, so that two states can be compared as strings. With
// ordered false, the order within the literal, clause and clsToChk lists does not count; the three
// stacks are written in their own order either way, and the stored pairs are sorted either way.
std::string theorySnapshot(bool ordered) {
  std::ostringstream s;
  for (int i = 0; i < NLITS; i++) {
    Lit *L = &THELITS[i];
    std::vector<int> partners, clauses;
    for (BinLitCls *h = L->bclauses.next; h->next; h = h->next)
      partners.push_back(indexToDimacs(h->lit->index));
    for (LitCls *y = L->nclauses.next; y->next; y = y->next)
      clauses.push_back(y->clause->num);
    s << "lit " << indexToDimacs(i) << " v=" << L->value
      << " eq=" << indexToDimacs(L->eq->index) << " nb=" << L->numBcls
      << " nn=" << L->numncls << " n3=" << L->num3cls
      << " bin=" << listText(partners, ordered)
      << " ncls=" << listText(clauses, ordered) << "\n";
  }
  for (int k = 0; k < NCLAUSES; k++) {
    Clause *C = &THECLAUSES[k];
    std::vector<int> lits;
    for (ClsLit *c = C->lits.next; c->next; c = c->next)
      lits.push_back(indexToDimacs(c->lit->index));
    s << "cls " << k << " a=" << (int)C->active << " len=" << C->len
      << " lits=" << listText(lits, ordered) << "\n";
  }
  std::vector<std::string> bits;
  // These pairs come from haveBclause, while the bin lists above come from walking bclauses, so
  // the text shows both views of the store. Tautologies are kept here, unlike in storedText.
  for (auto [a, b] : storedPairs(true))
    bits.push_back(std::to_string(a) + "|" + std::to_string(b));
  s << "bits " << joined(bits) << "\n";
  s << "upstack " << upstackText() << "\n";
  s << "pbclstack " << bclsText(pbclstack) << " #" << sizebclsstack << "\n";
  s << "pclschkstack " << bclsText(pclschkstack) << " #" << sizeclschkstack
    << "\n";
  std::vector<int> chk(clsToChk->items, clsToChk->items + clsToChk->count);
  s << "clsToChk " << listText(chk, ordered) << "\n";
  s << "conflict " << (int)CONTRADICTION.flag << "\n";
  return s.str();
}

std::string countersText() {
  std::ostringstream s;
  s << "eqsfound=" << eqsfound << "\n"
    << "subsumes=" << subsumes << "\n"
    << "bclsResolved=" << bclsResolved << "\n"
    << "bclsAdded=" << bclsAdded << "\n"
    << "nClausesChecked=" << nClausesChecked << "\n"
    << "nClausesHits=" << nClausesHits << "\n"
    << "clauseHitsChecked=" << clauseHitsChecked << "\n"
    << "clauseHitsFound=" << clauseHitsFound << "\n"
    << "litHitsChecked=" << litHitsChecked << "\n"
    << "litHitsFound=" << litHitsFound << "\n";
  return s.str();
}

// Reads one value back from text in the form countersText writes: "subsumes" finds the line
// "subsumes=12" and gives 12. The name must start the line and be followed directly by "=", so a
// name that merely begins another one does not match it. Returns -1 when no line fits.
long counterIn(const std::string &text, const std::string &name) {
  for (const std::string &line : splitLines(text))
    if (line.rfind(name + "=", 0) == 0)
      return std::stol(line.substr(name.size() + 1));
  return -1;
}

// Checks that the store is closed under resolution: with (1 2) and (-2 3) stored, (1 3) must be
// stored too. x and z must be active, but y is not tested. z may equal x, so (1 2) and (-2 1) call
// for (1 1). Empty text means closed; the three nested loops suit small theories only.
std::string closureProblems() {
  std::ostringstream s;
  for (int x = 0; x < NLITS; x++) {
    if (!isActiveLit(&THELITS[x])) continue;
    for (int y = 0; y < NLITS; y++) {
      if (!haveBclause(x, y)) continue;
      for (int z = 0; z < NLITS; z++) {
        if (!isActiveLit(&THELITS[z]) || !haveBclause(y ^ 1, z)) continue;
        if (haveBclause(x, z)) continue;
        s << "stored (" << indexToDimacs(x) << " " << indexToDimacs(y)
          << ") and (" << indexToDimacs(y ^ 1) << " " << indexToDimacs(z)
          << ") but not (" << indexToDimacs(x) << " " << indexToDimacs(z)
          << ")\n";
      }
    }
  }
  return s.str();
}

// Truth of literal index i under file model m (bit v-1 for file variable v).
static bool holds(int i, uint32_t m) {
  int fileVar = orig_varnum[i / 2];
  // An odd index is the positive literal. For file variable 3, orig_varnum gives 2; under m = 5,
  // binary 101, bit 2 is set, so the odd index holds and the even one does not.
  return (((m >> fileVar) & 1u) != 0) == ((i & 1) != 0);
}

// Gives the literal in the theory's numbering and in the file's. orig_varnum counts from 0, hence
// the + 1.
static std::string dimacsText(int i) {
  return std::to_string(indexToDimacs(i)) + "[file " +
         std::to_string((i & 1 ? 1 : -1) * (orig_varnum[i / 2] + 1)) + "]";
}

// Compares the reduced theory with the input by trying assignments. First every model of cnf must
// satisfy each stored pair, true literal and equivalence; then all 2^nvars assignments are tried,
// and the reduced theory must accept just the input's models. nvars must stay below 32, and the
// work doubles with each variable. Empty text means no problem was found.
std::string soundnessProblems(const Cnf &cnf, int nvars) {
  std::ostringstream s;
  std::vector<uint32_t> models = allModels(cnf, nvars);
  // A refuted theory is judged only by whether the input has no models; its remaining state is not
  // compared.
  if (CONTRADICTION.flag) {
    if (!models.empty())
      s << "refuted, but the input has " << models.size() << " models\n";
    return s.str();
  }
  std::vector<std::pair<int, int>> bits;
  for (int hi = 0; hi < NLITS; hi++)
    for (int lo = 0; lo <= hi; lo++)
      if (haveBclause(lo, hi)) bits.push_back({lo, hi});
  for (uint32_t m : models) {
    for (auto [lo, hi] : bits)
      if (!holds(lo, m) && !holds(hi, m))
        s << "stored (" << dimacsText(lo) << " " << dimacsText(hi)
          << ") false in model " << m << "\n";
    for (int i = 0; i < NLITS; i++) {
      if (THELITS[i].value == 2 && !holds(i, m))
        s << "true literal " << dimacsText(i) << " false in model " << m
          << "\n";
      // A literal that is its own root is compared with itself and passes.
      int r = findEqRoot(&THELITS[i])->index;
      if (holds(i, m) != holds(r, m))
        s << "equivalence " << dimacsText(i) << " = " << dimacsText(r)
          << " fails in model " << m << "\n";
    }
  }
  // Value 2 means true, and the pair must add up to 2: 2 goes with 0, and 1 with 1. A bad pair is
  // reported twice, once from each side.
  for (int i = 0; i < NLITS; i++)
    if (THELITS[i].value + THELITS[i ^ 1].value != 2)
      s << "literal " << dimacsText(i) << " and its complement disagree\n";
  // The reduced theory, as constraints over the file's variables.
  std::vector<int> trueLits, eqFrom, eqTo;
  std::vector<std::vector<int>> clauses;
  for (int i = 0; i < NLITS; i++) {
    if (THELITS[i].value == 2) trueLits.push_back(i);
    int r = findEqRoot(&THELITS[i])->index;
    if (r != i) {
      eqFrom.push_back(i);
      eqTo.push_back(r);
    }
  }
  for (int k = 0; k < NCLAUSES; k++) {
    Clause *C = &THECLAUSES[k];
    // Inactive clauses are left out, so each must follow from what remains. If one does not, some
    // assignment below satisfies the reduced theory but not the input.
    if (!C->active) continue;
    std::vector<int> c;
    for (ClsLit *x = C->lits.next; x->next; x = x->next)
      c.push_back(x->lit->index);
    clauses.push_back(c);
  }
  // Likewise, a pair with an inactive literal is left out and has to follow from the true
  // literals, equivalences and other clauses.
  for (auto [lo, hi] : bits)
    if (isActiveLit(&THELITS[lo]) && isActiveLit(&THELITS[hi]))
      clauses.push_back({lo, hi});
  std::vector<uint8_t> isModel((size_t)1 << nvars, 0);
  for (uint32_t m : models) isModel[m] = 1;
  int wrong = 0;
  for (uint32_t m = 0; m < (1u << nvars); m++) {
    bool ok = true;
    for (int i : trueLits) ok = ok && holds(i, m);
    for (size_t k = 0; ok && k < eqFrom.size(); k++)
      ok = holds(eqFrom[k], m) == holds(eqTo[k], m);
    for (size_t k = 0; ok && k < clauses.size(); k++) {
      // A clause without literals stays false here, so it rejects every assignment.
      bool sat = false;
      for (int i : clauses[k]) sat = sat || holds(i, m);
      ok = sat;
    }
    // wrong is counted only on a mismatch, and the text stops after five of them.
    if (ok != (isModel[m] != 0) && wrong++ < 5)
      s << "assignment " << m
        << (ok ? " satisfies the reduced theory but not the input\n"
               : " is a model of the input but falsifies the reduced "
                 "theory\n");
  }
  return s.str();
}
