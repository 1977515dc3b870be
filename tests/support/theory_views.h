// Views of the theory for tests to compare: reasons, queues, the binary store
// and clauses as text in DIMACS numbers; whole-theory snapshots to compare
// the two forms of an operation or a theory before and after an undo; the
// inference counters; and the state of the queues and their pool.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "theory/theory.h"

struct bcls; // inference/inference.h

// A reason as text: a node named by nameNode by its name, one made by
// decisionNode as "dec(l)", one made by storeBin or queueBin as its clause,
// "(1 -2)"; dagTrue as "T"; other decisions as "d(l@level)"; a pure reason
// as "pure(l)"; AND as "AND(x,y)"; null as "null".
std::string dagText(const DAG *d);
// What a side left queued: "bcls(a b) <reason>;" for each record of
// pbclstack (top first), then "lit a <reason>;" for each upstack member.
std::string queueText();
// "4 -3": upstack in insertion order.
std::string upstackText();
// "(4 3) (1 2)": a bcls stack from its top.
std::string bclsText(const bcls *top);
// The same for the new binary clauses waiting on pclschkstack, newest first.
std::string chkText();
// Every stored binary clause other than the tautologies, as "(a b)" with
// a < b in DIMACS order, sorted, space separated.
std::string storedText();
// "inactive", or the clause's literals in list order: "2 3 4".
std::string clauseText(const Clause *C);
// The DIMACS literals of C's lits list, in list order (active or not).
std::vector<int> litsOf(const Clause *C);

// haveBclause and findBclauseDAG for every ordered pair of literals.
std::vector<std::pair<bool, DAG *>> storeSnapshot();
// The whole theory as text: per literal value, representative, counters and
// partners; per clause active, len and literals; the stored bits; the queues.
// ordered: lists in their order (two forms of one operation must agree);
// otherwise sorted (undo relinks at the front).
std::string theorySnapshot(bool ordered);

// The run counters of the inference engine as "name=value" lines.
std::string countersText();
// Value of "name=" in text printed by countersText; -1 if absent.
long counterIn(const std::string &text, const std::string &name);

// Records in the free pool of queued binary clauses.
int bclsPoolSize();
// True when no queue holds work and no membership flag is set.
bool queuesEmpty();
