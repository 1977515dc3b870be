// Oracle checks of the theory left by preprocessing an input cnf over nvars
// file variables (nvars <= 20). Each returns the problems found, one line
// each, empty when the theory passes.
#pragma once

#include <string>

#include "support/support.h"

// Closure: stored (x v y), (-y v z) with x, z active give stored (x v z).
std::string closureProblems();
// Every stored clause, value and equivalence holds in every model of cnf; a
// refuted theory has no model; otherwise the reduced theory (values,
// equivalences, active clauses, clauses between active literals) has
// exactly the models of cnf.
std::string soundnessProblems(const Cnf &cnf, int nvars);
