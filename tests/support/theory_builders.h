// Building theories and their parts for tests: literals and clauses by their
// DIMACS numbers, fresh reason nodes, pool records and queue entries with
// reasons of their own, and theories set up the way the search or a
// heuristic meets them.
#pragma once

#include <string>
#include <vector>

#include "theory/theory.h"

struct bcls; // inference/inference.h

// Literal of a DIMACS number; its index.
Lit *litOf(int dimacs);
int indexOf(int dimacs);
// The n-ary clause built from the input clause with these DIMACS literals
// (any order); null if there is none.
Clause *clauseFrom(const std::vector<int> &dimacs);

// A fresh decision node {type 1, literal dimacs, level lev} from the pool: a
// reason equal to no other. dagText shows it as "dec(dimacs)".
DAG *decisionNode(int dimacs, int lev);
// True when d is the AND node (left, right).
bool isAnd(const DAG *d, const DAG *left, const DAG *right);
// Gives d the name dagText shows for it.
void nameNode(const DAG *d, const std::string &name);
// The name dagText gives a node made or named here ("" for any other node).
std::string builtNodeName(const DAG *d);

// A pool record holding the literal indices (a v b) with reason d, as the
// queue loop hands it over.
bcls *bclsRecord(int a, int b, DAG *d);
// Stores (a v b) with addBclause and a reason of its own, shown by dagText
// as "(a b)"; returns the reason. The store is then closed under resolution
// only if the caller made sure.
DAG *storeBin(int a, int b);
// Queues (a v b) with pushbclsstack and a reason of its own, shown as
// "(a b)", for the caller's propagateStacks to resolve; returns the reason.
DAG *queueBin(int a, int b);
// Empties the four queues, returning records to the pool.
void dropQueues();

// The two forms of an inference operation: the preprocessing form (no undo
// records, no reasons) and the search form (above a level marker, with
// reasons); a case written for both runs once per form.
enum Form { kPreprocessing, kSearch };
inline constexpr Form kForms[] = {kPreprocessing, kSearch};
const char *formName(Form f); // "preprocessing" or "search"

// Enters search level lev as DPL does: LEVEL = lev and a level marker.
void enterSearchLevel(int lev);
// buildTheory, then search level 1, with literal prune-backs off (DOLPB = 0)
// so that search-form cases need none of the search's tables.
void searchTheory(const std::string &cnf);
// buildTheory, then initHeur, initDPL, initNoGoods, FibSeed(seed), LEVEL = 1
// and a level marker, as the driver and DPL(1) leave things before findNext.
void openLevelOne(const std::string &cnf, int seed = 0);
