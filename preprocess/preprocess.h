// Preprocessing: builds the working theory from the input clauses and
// simplifies it once, permanently (no undo), before the search starts.
#pragma once

// preprocess/initprob.cpp. On return the theory is simplified and consistent,
// or CONTRADICTION.flag is set (the driver looks at it).
void initprob();
