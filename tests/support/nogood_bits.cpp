// Building and reading NoGoods; see nogood_bits.h.
#include "support/nogood_bits.h"

NoGood *ngOf(int limit, const std::vector<int> &levels) {
  NoGood *n = getNoGood(limit);
  // Level L is bit L % 32 of word L / 32: level 37 is bit 5 of word 1.
  for (int L : levels) n->bits[L / 32] |= 1u << (L % 32);
  return n;
}

std::vector<int> bitsOf(const NoGood *n) {
  std::vector<int> out;
  for (int L = 0; L < 32 * n->size; L++)
    if ((n->bits[L / 32] >> (L % 32)) & 1u) out.push_back(L);
  return out;
}
