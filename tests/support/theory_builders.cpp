// Building theories and their parts for tests; see theory_builders.h.
#include "support/theory_builders.h"

#include <algorithm>
#include <map>

#include "driver/driver.h"
#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/support.h"

// Keyed by node address and never erased from here, so an address that comes into use again keeps
// its old name until it is given a new one.
static std::map<const DAG *, std::string> names; // reasons made here

Lit *litOf(int dimacs) { return &THELITS[dimacsToIndex(dimacs)]; }
int indexOf(int dimacs) { return dimacsToIndex(dimacs); }

Clause *clauseFrom(const std::vector<int> &dimacs) {
  std::vector<int> want;
  for (int d : dimacs) want.push_back(dimacsToIndex(d));
  std::sort(want.begin(), want.end());
  // Compares the sorted literals recorded in orig, not the clause's current list, so a clause is
  // still found after its list has changed. Repeated literals must match in number, and of equal
  // clauses the first is returned.
  for (int k = 0; k < NCLAUSES; k++) {
    CLAUSELIST *o = THECLAUSES[k].orig;
    if (!o) continue;
    std::vector<int> have(o->lits, o->lits + o->len);
    std::sort(have.begin(), have.end());
    if (have == want) return &THECLAUSES[k];
  }
  return nullptr;
}

DAG *decisionNode(int dimacs, int lev) {
  DAG *d = decisionDAG(dimacsToIndex(dimacs), lev);
  names[d] = "dec(" + std::to_string(dimacs) + ")";
  return d;
}

bool isAnd(const DAG *d, const DAG *left, const DAG *right) {
  // The type is tested first because left and right are read as dag pointers only for type 0;
  // dagText reads a literal and a level from them for type 1.
  return d && d->type == 0 && d->left.dag == left && d->right.dag == right;
}

void nameNode(const DAG *d, const std::string &name) { names[d] = name; }

std::string builtNodeName(const DAG *d) {
  auto it = names.find(d);
  return it == names.end() ? "" : it->second;
}

bcls *bclsRecord(int a, int b, DAG *d) {
  bcls *r = allocBcls();
  r->lit1 = a;
  r->lit2 = b;
  r->dag = d;
  r->next = nullptr;
  return r;
}

DAG *storeBin(int a, int b) {
  DAG *d = decisionNode(a, LEVEL);
  // Replaces the "dec(a)" that decisionNode has just entered. The node carries the LEVEL in force
  // at the call, so a search level must be entered before storing.
  names[d] = "(" + std::to_string(a) + " " + std::to_string(b) + ")";
  addBclause(litOf(a), litOf(b), d);
  return d;
}

DAG *queueBin(int a, int b) {
  DAG *d = decisionNode(a, LEVEL);
  names[d] = "(" + std::to_string(a) + " " + std::to_string(b) + ")";
  pushbclsstack(indexOf(a), indexOf(b), d);
  return d;
}

void dropQueues() { emptyStacks(); }

const char *formName(Form f) {
  return f == kPreprocessing ? "preprocessing" : "search";
}

void enterSearchLevel(int lev) {
  LEVEL = lev;
  pushLevelMarker();
}

void searchTheory(const std::string &cnf) {
  buildTheory(cnf);
  DOLPB = 0;
  enterSearchLevel(1);
}

// Unlike searchTheory, this also runs the set-up of the heuristic, the search and the NoGoods, and
// leaves DOLPB as it finds it.
void openLevelOne(const std::string &cnf, int seed) {
  buildTheory(cnf);
  initHeur();
  initDPL();
  initNoGoods();
  FibSeed(seed);
  enterSearchLevel(1);
}
