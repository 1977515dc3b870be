// Heuristics test support; see heur_support.h.
#include "support/heur_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "heuristics/heuristics.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/support.h"

// Puts the solver's global state at level 1, enters binary clauses with recognisable reasons, and
// turns queues and reasons into text that tests can compare. The reasons made by decisionFor,
// storeBin and queueBin are recorded in this map by address, and dagText looks there before it
// reads a node's fields. openLevelOne comes first, since new reasons take their level from LEVEL.
static std::map<const DAG *, std::string> names; // reasons made here

void openLevelOne(const std::string &cnf, int seed) {
  buildTheory(cnf);
  initHeur();
  initDPL();
  initNoGoods();
  FibSeed(seed);
  LEVEL = 1;
  pushLevelMarker();
}

int idx(int dimacs) { return dimacsToIndex(dimacs); }
Lit *litOf(int dimacs) { return &THELITS[dimacsToIndex(dimacs)]; }

DAG *decisionFor(int dimacs) {
  DAG *d = newDAGNode();
  d->type = 1;
  d->mark = 0;
  d->left.lit = dimacsToIndex(dimacs);
  d->right.level = LEVEL;
  names[d] = "dec(" + std::to_string(dimacs) + ")";
  return d;
}

DAG *storeBin(int a, int b) {
  DAG *d = decisionFor(a);
  // The reason stays a decision node on a; only the name given by decisionFor is replaced, so
  // dagText prints "(1 -2)" instead of "dec(1)".
  names[d] = "(" + std::to_string(a) + " " + std::to_string(b) + ")";
  addBclause(litOf(a), litOf(b), d);
  return d;
}

DAG *queueBin(int a, int b) {
  DAG *d = decisionFor(a);
  names[d] = "(" + std::to_string(a) + " " + std::to_string(b) + ")";
  pushbclsstack(idx(a), idx(b), d);
  return d;
}

std::vector<QueuedBcls> queuedBclauses() {
  std::vector<QueuedBcls> v;
  for (bcls *r = pbclstack; r; r = r->next)
    v.push_back({r->lit1, r->lit2, r->dag});
  return v;
}

std::vector<int> queuedLits() {
  return std::vector<int>(upstack->items, upstack->items + upstack->count);
}

std::vector<std::pair<bool, DAG *>> storeSnapshot() {
  std::vector<std::pair<bool, DAG *>> v;
  // Pair (a, b) lands at position a * NLITS + b, for example (2, 1) at 9 when NLITS is 4, so two
  // snapshots of one theory can be compared element by element.
  for (int a = 0; a < NLITS; a++)
    for (int b = 0; b < NLITS; b++)
      v.push_back({haveBclause(a, b), findBclauseDAG(a, b)});
  return v;
}

std::string dagText(const DAG *d) {
  if (!d) return "null";
  if (d == &dagTrue) return "T";
  auto it = names.find(d);
  if (it != names.end()) return it->second;
  switch (d->type) {
  case 0:
    // Children go through the same lookup, so an AND over a stored clause and a decision reads
    // "AND((1 -2),dec(3))".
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

std::string queueText() {
  std::string s;
  for (bcls *r = pbclstack; r; r = r->next)
    s += "bcls(" + std::to_string(indexToDimacs(r->lit1)) + " " +
         std::to_string(indexToDimacs(r->lit2)) + ") " + dagText(r->dag) + ";";
  for (int k = 0; k < upstack->count; k++) {
    int l = upstack->items[k];
    // The reason is read from the literal itself, as upstack holds only indices; it is the one in
    // place now, not a copy from when the literal was queued.
    s += "lit " + std::to_string(indexToDimacs(l)) + " " +
         dagText(THELITS[l].dagnode) + ";";
  }
  return s;
}

static const char kMarker[] = "\n@@child@@\n"; // after the solver's output

std::string textFromChild(const std::function<std::string()> &fn) {
  std::string out;
  int status = runInChild(
      [&] {
        // fn finishes before the marker is written, so whatever the solver prints on the way stays
        // in front of it and is cut off below.
        std::string s = fn();
        fputs(kMarker, stdout);
        fputs(s.c_str(), stdout);
      },
      &out);
  EXPECT_EQ(status, 0) << out;
  size_t at = out.rfind(kMarker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "child reported nothing:\n" << out;
    return "";
  }
  // sizeof counts the terminating null character, hence the - 1.
  return out.substr(at + sizeof kMarker - 1);
}

std::vector<long>
numbersFromChild(const std::function<std::vector<long>()> &fn) {
  std::istringstream ss(textFromChild([&] {
    std::string s;
    for (long n : fn()) s += std::to_string(n) + " ";
    return s;
  }));
  std::vector<long> nums;
  long n;
  while (ss >> n) nums.push_back(n);
  return nums;
}
