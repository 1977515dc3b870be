// Test support for the propagation queues, unit propagation and theory
// initialisation: one case per forked child (so every case starts from clean
// globals), distinct reasons for search-form cases, and small counters over
// the queues and the pool.
#pragma once

#include <functional>
#include <string>

struct DAG;

// Runs body in a forked child; the child's test failures are printed there
// and turn into one failure here, labelled and with the child's output
// (also handed back through out when given).
void expectInChild(const std::string &label, const std::function<void()> &body,
                   std::string *out = nullptr);
// A fresh decision node {type 1, literal l, level lev}: a reason that no
// other reason equals.
DAG *decisionNode(int l, int lev);
// Enters search level lev as DPL does: LEVEL = lev and a level marker.
void enterSearchLevel(int lev);
// buildTheory, then search level 1, with literal prune-backs off (DOLPB = 0)
// so that search-form cases need none of the search's tables.
void searchTheory(const std::string &cnf);
// Records in the free pool of queued binary clauses.
int bclsPoolSize();
// True when no queue holds work and no membership flag is set.
bool queuesEmpty();
