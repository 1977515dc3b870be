// The run counters printed by the final report; base.h says who counts
// each one. initProblemStats and initDPL reset the ones they own.
#include "driver/driver.h"

long this_num_solutions, timed_out, this_num_DPL, this_num_DPL_leaves;
long DPL_branches_saved, pureReductions, eqsfound, subsumes;
long bclsResolved, bclsAdded;
long nClausesChecked, nClausesHits, clauseHitsChecked, clauseHitsFound;
long litHitsChecked, litHitsFound;
long forcedlits, forcedlitsAdded, forcedbcls, forcedbclsAdded;
