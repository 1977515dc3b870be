// Heuristics test support: a theory set up the way DPL meets it at a branch
// point (heuristic scratch made, level 1 open with its marker pushed),
// binary clauses entered with decision reasons of their own, views of the
// queues and of the binary store, and rows run in a forked child.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "theory/theory.h"

// buildTheory, then initHeur, initDPL, initNoGoods, FibSeed(seed), LEVEL = 1
// and a level marker, as the driver and DPL(1) leave things before findNext.
void openLevelOne(const std::string &cnf, int seed = 0);

Lit *litOf(int dimacs);       // THELITS entry of a DIMACS literal
int idx(int dimacs);          // its literal index
DAG *decisionFor(int dimacs); // a fresh type-1 node at LEVEL
// Stores (a v b) with addBclause and a reason of its own; returns the reason.
// The store is then closed under resolution only if the caller made sure.
DAG *storeBin(int a, int b);
// Queues (a v b) with pushbclsstack and a reason of its own, for the
// caller's propagateStacks to resolve; returns the reason.
DAG *queueBin(int a, int b);

struct QueuedBcls {
  int lit1, lit2;
  DAG *dag;
};
std::vector<QueuedBcls> queuedBclauses(); // pbclstack, top first
std::vector<int> queuedLits();            // upstack members, in order

// haveBclause and findBclauseDAG for every ordered pair of literals.
std::vector<std::pair<bool, DAG *>> storeSnapshot();

// A reason as text: a stored clause's reason by the clause, "(1 -2)"; a
// decision node made by decisionFor as "dec(l)"; dagTrue as "T"; a pure
// reason as "pure(l)"; other decisions "d(l@level)"; AND as "AND(x,y)".
std::string dagText(const DAG *d);
// What a side left queued: "bcls(a b) <reason>;" for each record of
// pbclstack (top first), then "lit a <reason>;" for each upstack member.
std::string queueText();

// Runs fn in a forked child (clean global state) and returns the text it
// reported, or the numbers; fails the test when the child does not end
// normally.
std::string textFromChild(const std::function<std::string()> &fn);
std::vector<long>
numbersFromChild(const std::function<std::vector<long>()> &fn);
