// Test support for binary clause resolution, equality reduction and hits:
// cases run one per forked child, texts of what an operation left on the
// queues and in the store (DIMACS numbers, in queue order), snapshots of the
// whole theory to compare the two forms of an operation or a theory before
// and after an undo, and the oracle checks of a preprocessed theory against
// the models of its input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/support.h"

struct DAG;
struct Lit;
struct Clause;
struct bcls;

// Runs body in a forked child; the child's failed expectations are printed
// there and become one failure here, labelled, with the child's output.
void checkInChild(const std::string &label, const std::function<void()> &body);

// Literal of a DIMACS number; its index.
Lit *litFor(int dimacs);
int indexFor(int dimacs);

// A fresh decision node for literal dimacs at level lev: a reason equal to
// no other.
DAG *decisionReason(int dimacs, int lev);
// True when d is the AND node (left, right).
bool isAnd(const DAG *d, const DAG *left, const DAG *right);
// LEVEL = lev, then a level marker, as a search branch starts.
void startLevel(int lev);

// A pool record holding (a v b) with reason d, as the loop hands it over.
bcls *bclsRecord(int a, int b, DAG *d);

// "4 -3": upstack in insertion order.
std::string upstackText();
// "(4 3) (1 2)": a bcls stack from its top.
std::string bclsText(const bcls *top);
// Every stored binary clause other than the tautologies, as "(a b)" with
// a < b in DIMACS order, sorted, space separated.
std::string storedText();
// "inactive", or the clause's literals in list order: "2 3 4".
std::string clauseText(const Clause *C);
// The n-ary clause built from the input clause with these DIMACS literals
// (any order); null if there is none.
Clause *clauseFrom(const std::vector<int> &dimacs);
// Empties the four queues, returning records to the pool.
void dropQueues();

// The whole theory as text: per literal value, representative, counters and
// partners; per clause active, len and literals; the stored bits; the queues.
// ordered: lists in their order (two forms of one operation must agree);
// otherwise sorted (undo relinks at the front).
std::string theorySnapshot(bool ordered);

// The run counters of the inference engine as "name=value" lines.
std::string countersText();
// Value of "name=" in text printed by countersText; -1 if absent.
long counterIn(const std::string &text, const std::string &name);

// Oracle checks of the theory left by preprocessing the input cnf over
// nvars file variables (nvars <= 20). Each returns the problems found, one
// line each, empty when the theory passes.
// Closure: stored (x v y), (-y v z) with x, z active give stored (x v z).
std::string closureProblems();
// Every stored clause, value and equivalence holds in every model of cnf; a
// refuted theory has no model; otherwise the reduced theory (values,
// equivalences, active clauses, clauses between active literals) has
// exactly the models of cnf.
std::string soundnessProblems(const Cnf &cnf, int nvars);
