// NoGoods for tests: building one from a list of levels, and reading back
// every set bit (also above its limit, where none may be).
#pragma once

#include <vector>

#include "search/search.h"

// A NoGood of the given limit from the pool, with the listed levels set.
NoGood *ngOf(int limit, const std::vector<int> &levels);
// Every set bit of every word of n.
std::vector<int> bitsOf(const NoGood *n);
