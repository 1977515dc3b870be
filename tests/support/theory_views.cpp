// Views of the theory for tests; see theory_views.h.
#include "support/theory_views.h"

#include <algorithm>
#include <sstream>

#include "driver/driver.h"
#include "inference/inference.h"
#include "support/support.h"
#include "support/theory_builders.h"

// Renders the engine's global state as strings and plain values that a test can compare directly.
// Short texts cover one queue, clause or reason, and the theory snapshot joins several of them
// with per-literal and per-clause lines. Linked lists start after their head record and stop at
// the end record, the one whose next is null, so neither is printed. Literals are shown as DIMACS
// numbers, and sorting is applied where list order should not decide a comparison. A reason is
// printed recursively through its AND nodes, stopping at a node the tests have named.
std::string dagText(const DAG *d) {
  if (!d) return "null";
  if (d == &dagTrue) return "T";
  std::string name = builtNodeName(d);
  // Checked before the type, so a named AND node prints as its name and is not expanded.
  if (!name.empty()) return name;
  switch (d->type) {
  case 0:
    return "AND(" + dagText(d->left.dag) + "," + dagText(d->right.dag) + ")";
  case 1:
    return "d(" + std::to_string(indexToDimacs((int)d->left.lit)) + "@" +
           std::to_string(d->right.level) + ")";
  case 3:
    return "pure(" + std::to_string(indexToDimacs((int)d->left.lit)) + ")";
  default:
    return "type" + std::to_string(d->type);
  }
}

// The bcls record carries its own reason, while a queued literal's reason is read from the
// literal's dagnode at the time of the call.
std::string queueText() {
  std::string s;
  for (bcls *r = pbclstack; r; r = r->next)
    s += "bcls(" + std::to_string(indexToDimacs(r->lit1)) + " " +
         std::to_string(indexToDimacs(r->lit2)) + ") " + dagText(r->dag) + ";";
  for (int k = 0; k < upstack->count; k++) {
    int l = upstack->items[k];
    s += "lit " + std::to_string(indexToDimacs(l)) + " " +
         dagText(THELITS[l].dagnode) + ";";
  }
  return s;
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

// The stack is an array, so it is walked downwards: the test reads k before decrementing it, and
// size 3 visits 2, 1, 0 while size 0 visits nothing.
std::string chkText() {
  std::vector<std::string> parts;
  for (int k = sizeclschkstack; k-- > 0;)
    parts.push_back("(" + std::to_string(indexToDimacs(pclschkstack[k].lit1)) +
                    " " + std::to_string(indexToDimacs(pclschkstack[k].lit2)) +
                    ")");
  return joined(parts);
}

// Stored pairs in DIMACS numbers, smaller first, sorted.
static std::vector<std::pair<int, int>> storedPairs(bool withTautologies) {
  std::vector<std::pair<int, int>> pairs;
  for (int hi = 0; hi < NLITS; hi++)
    for (int lo = 0; lo <= hi; lo++) {
      if (!haveBclause(lo, hi)) continue;
      // Indices differing only in the lowest bit are a literal and its negation, such as 4 (-3)
      // and 5 (3).
      if (!withTautologies && lo == (hi ^ 1)) continue;
      int a = indexToDimacs(lo), b = indexToDimacs(hi);
      // Index order is not DIMACS order: lo 1 and hi 2 are the literals 1 and -2, stored here as
      // (-2, 1).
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

// An active clause without literals gives "", which stays distinct from "inactive".
std::string clauseText(const Clause *C) {
  if (!C->active) return "inactive";
  std::vector<std::string> parts;
  for (const ClsLit *c = C->lits.next; c->next; c = c->next)
    parts.push_back(std::to_string(indexToDimacs(c->lit->index)));
  return joined(parts);
}

std::vector<int> litsOf(const Clause *C) {
  std::vector<int> v;
  for (ClsLit *c = C->lits.next; c->next; c = c->next)
    v.push_back(indexToDimacs(c->lit->index));
  return v;
}

// Entry a * NLITS + b belongs to the pair (a, b). Both orders are read, so a bit or reason present
// in one direction only shows up. Reasons compare by address, not by content.
std::vector<std::pair<bool, DAG *>> storeSnapshot() {
  std::vector<std::pair<bool, DAG *>> v;
  for (int a = 0; a < NLITS; a++)
    for (int b = 0; b < NLITS; b++)
      v.push_back({haveBclause(a, b), findBclauseDAG(a, b)});
  return v;
}

// The vector is taken by value, so sorting leaves the caller's list alone.
static std::string listText(std::vector<int> v, bool ordered) {
  if (!ordered) std::sort(v.begin(), v.end());
  std::string s;
  for (int x : v) s += std::to_string(x) + ",";
  return s;
}

// Reasons are left out, since the preprocessing form of an operation records none and could not
// match the search form. Even when ordered is false, upstack and the two stacks of binary clauses
// keep their queue order.
std::string theorySnapshot(bool ordered) {
  std::ostringstream s;
  for (int i = 0; i < NLITS; i++) {
    Lit *L = &THELITS[i];
    // The list head stands for the tautology and is skipped, though numBcls counts it: a literal
    // with no other binary clause shows nb=1 and an empty bin.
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
  // Unlike storedText this keeps the tautologies, so a lost tautology bit changes the snapshot.
  for (auto [a, b] : storedPairs(true))
    bits.push_back(std::to_string(a) + "|" + std::to_string(b));
  s << "bits " << joined(bits) << "\n";
  s << "upstack " << upstackText() << "\n";
  s << "pbclstack " << bclsText(pbclstack) << " #" << sizebclsstack << "\n";
  s << "pclschkstack " << chkText() << " #" << sizeclschkstack << "\n";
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

// A name matches only at the start of a line and up to its "=", so "Hits" does not find
// "nClausesHits". For "subsumes=7" the number is read from position 8 + 1 = 9.
long counterIn(const std::string &text, const std::string &name) {
  for (const std::string &line : splitLines(text))
    if (line.rfind(name + "=", 0) == 0)
      return std::stol(line.substr(name.size() + 1));
  return -1;
}

int bclsPoolSize() {
  int n = 0;
  for (bcls *r = pbclsalloc; r; r = r->next) n++;
  return n;
}

// Scans the whole flag array rather than the listed items, to catch a flag left set after its
// member was taken out.
static bool noFlags(const UniqueSet *s) {
  for (int i = 0; i < s->size; i++)
    if (s->in[i]) return false;
  return true;
}

// The list pointer and its separate size counter are both tested, so a counter out of step with an
// empty list also gives false.
bool queuesEmpty() {
  return upstack->count == 0 && noFlags(upstack) && clsToChk->count == 0 &&
         noFlags(clsToChk) && !pbclstack && sizebclsstack == 0 &&
         sizeclschkstack == 0;
}
