// Lagged Fibonacci random generator for heuristic 2's tie-break: a table of
// 17 words walked by two positions 12 apart, combined with a linear
// congruential sequence. All arithmetic is on 32-bit unsigned words, so a
// seed gives the same draws on every platform.
#include <cassert>

#include "heuristics/heuristics.h"

uint32_t anFibCoef[17];
int iFib, jFib;
uint32_t nFibSeed;

void FibSeed(int seed) {
  uint32_t s = (uint32_t)seed * 1664525u + 1u;
  nFibSeed = s;
  uint32_t i = s % 177 + 1, j = s % 167 + 1, k = s % 157 + 1, l = s % 147 + 1;
  for (int w = 0; w < 17; w++) {
    uint32_t word = 0;
    for (int bit = 0; bit < 32; bit++) { // first bit ends most significant
      uint32_t m = i * j % 179 * k % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      word = word << 1 | (l * m % 64 >= 32 ? 1u : 0u);
    }
    anFibCoef[w] = word;
  }
  iFib = 16;
  jFib = 4;
}

int FibRand() {
  assert(iFib >= 0 && iFib < 17 && jFib >= 0 && jFib < 17 && iFib != jFib);
  uint32_t d = anFibCoef[iFib] - anFibCoef[jFib];
  anFibCoef[iFib] = d;
  if (--iFib < 0) iFib = 16;
  if (--jFib < 0) jFib = 16;
  nFibSeed = nFibSeed * 1664525u + 1u;
  return (int)((d - nFibSeed) & 0x7FFFFFFFu);
}
