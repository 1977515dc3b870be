// Hyper-resolution hits between one n-ary clause and the stored binary
// clauses: if every literal of C implies z, z is forced; if all but one
// literal m do, the binary clause (z v m) is queued. The clause test tries
// every candidate z of a clause; the binary-clause test tries only the two
// targets a newly stored (A v B) can complete. Tests are bit reads alone;
// reasons are looked up only after a success, in the search form.
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "driver/base.h"
#include "inference/inference.h"
#include "theory/theory.h"

uint32_t *partnerScratch[3];
static uint64_t partnerScratchWords;

const uint32_t *copyPartnerRow(const PartnerSet *P, int slot) {
  uint64_t words = ((uint64_t)NLITS + 31) / 32;
  if (partnerScratchWords < words) {
    for (uint32_t *&r : partnerScratch) {
      free(r);
      r = (uint32_t *)callocOrPanic(words, sizeof(uint32_t), 28);
    }
    partnerScratchWords = words;
  }
  uint32_t *row = partnerScratch[slot];
  forEachPartner(P, [row](uint32_t b) { row[b >> 5] |= 1u << (b & 31); });
  return row;
}

// Outcome of the hit test of a candidate against a clause.
enum HitResult { hitNone, hitForced, hitBinary };

// The two membership bits of candidate z against literal x:
// haveBclause(z, x) (bit 0) and haveBclause(z, x ^ 1) (bit 1). Matrix: z's
// row holds both side by side in one word; partner sets: one probe each in
// the sets of x and x ^ 1, which stay the same for every candidate of one
// clause.
template <bool Matrix> static inline unsigned pairBits(int z, int x) {
  if constexpr (Matrix) {
    uint32_t w = bitMatrix[((uint64_t)z << bitRowShift) + (x >> 5)] >> (x & 30);
    return x & 1 ? ((w >> 1) & 1u) | ((w & 1u) << 1) : w & 3u;
  } else {
    unsigned has = (x ^ z) == 1 || setHas(&partnerSets[x], (uint32_t)z);
    unsigned hasNeg = x == z || setHas(&partnerSets[x ^ 1], (uint32_t)z);
    return has | hasNeg << 1;
  }
}

// The test shared by every form, over C's literals xs in the order its caller
// gives them: a stored (z v xj) rules z out; a stored (z v -xj) means xj
// implies z (true for xj = z through the tautology); any other literal is a
// miss, and a second miss rules z out. On hitBinary, *miss is the one literal
// that missed. The outcome depends on the bits alone, not on the order of the
// literals, so the partner-set form asks first whether each literal implies z
// (one probe a literal: most candidates fail at their second miss) and only
// then, for the survivors, whether some (z v xj) is stored.
template <bool Matrix>
static inline HitResult hitTest(int z, const int *xs, int n, int *miss) {
  int misses = 0;
  if constexpr (Matrix) {
    const uint32_t *row = bitMatrix + ((uint64_t)z << bitRowShift);
    for (int j = 0; j < n; j++) {
      int x = xs[j];
      uint32_t w = row[x >> 5]; // bits x and x ^ 1 share a word
      if ((w >> (x & 31)) & 1u) return hitNone;
      if ((w >> ((x ^ 1) & 31)) & 1u) continue;
      if (++misses > 1) return hitNone;
      *miss = x;
    }
  } else {
    int m = -1;
    for (int j = 0; j < n; j++) {
      int x = xs[j];
      if (x == z || setHas(&partnerSets[x ^ 1], (uint32_t)z)) continue;
      if (++misses > 1) return hitNone;
      m = x;
    }
    for (int j = 0; j < n; j++) {
      int x = xs[j];
      if ((x ^ z) == 1 || setHas(&partnerSets[x], (uint32_t)z)) return hitNone;
    }
    if (misses) *miss = m;
  }
  return misses == 0 ? hitForced : hitBinary;
}

// A clause's literal indices in list order, read once per clause test. A
// clause does not change while its candidates are tested: a success only
// queues work. Longer clauses are read from their list at every test.
constexpr int VIEWMAX = 64;
struct ClauseView {
  int n; // literals; -1 when the clause is longer than VIEWMAX
  int x[VIEWMAX];
};

// V's literals with src (a literal of the clause) moved to the end: the
// candidates of one list are all implied by the same literal of the clause,
// so it is the one least likely to fail them.
static inline void sourceLast(const ClauseView &V, int src, ClauseView *out) {
  out->n = V.n;
  int k = 0;
  for (int j = 0; j < V.n; j++)
    if (V.x[j] != src) out->x[k++] = V.x[j];
  if (k < V.n) out->x[k] = src;
}

// Partner sets: V's literals with src last as sourceLast has them, the others
// by the length of their complement's list, shortest first (stable): a
// literal that implies few literals is the likeliest to miss, and a candidate
// fails at its second miss. The outcome of a hit test does not depend on
// the order; only the probes spent on failing candidates do.
static inline void missesFirst(const ClauseView &V, int src, ClauseView *out) {
  sourceLast(V, src, out);
  int n = V.n - (out->n > 0 && out->x[V.n - 1] == src ? 1 : 0);
  int len[VIEWMAX];
  for (int j = 0; j < n; j++) len[j] = THELITS[out->x[j] ^ 1].numBcls;
  for (int j = 1; j < n; j++) {
    int x = out->x[j], l = len[j], i = j;
    for (; i > 0 && len[i - 1] > l; i--) {
      out->x[i] = out->x[i - 1];
      len[i] = len[i - 1];
    }
    out->x[i] = x;
    len[i] = l;
  }
}

static inline void viewClause(const Clause *C, ClauseView *V) {
  int n = 0;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    if (n == VIEWMAX) {
      V->n = -1;
      return;
    }
    V->x[n++] = litIndex(c->lit);
  }
  V->n = n;
}

// The hit test of z against C, read from C's list.
template <bool Matrix>
static inline HitResult hitTestList(int z, const Clause *C, int *miss) {
  int misses = 0;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    int x = c->lit->index;
    unsigned both = pairBits<Matrix>(z, x);
    if (both & 1u) return hitNone;
    if (both & 2u) continue;
    if (++misses > 1) return hitNone;
    *miss = x;
  }
  return misses == 0 ? hitForced : hitBinary;
}

// The hit test of z against C, from the view when it holds C.
template <bool Matrix>
static inline HitResult hitTestClause(int z, const Clause *C,
                                      const ClauseView &V, int *miss) {
  if (V.n >= 0) return hitTest<Matrix>(z, V.x, V.n, miss);
  return hitTestList<Matrix>(z, C, miss);
}

// Words of NLITS bits for the successes of one clause (matrix mode),
// resized when NLITS outgrows them.
static uint32_t *hitWords;
static uint64_t hitWordsSize;

// Matrix mode: every candidate z whose hit test against the clause of V
// succeeds, 32 at a time, into hitWords; false when there is none. A z fails
// where some row of xj holds it (a stored (z v xj)) or where two rows of -xj
// lack it (two misses): the outcome of the hit test, bit for bit.
static bool matrixSuccesses(const ClauseView &V) {
  uint64_t words = ((uint64_t)NLITS + 31) / 32;
  if (hitWordsSize < words) {
    free(hitWords);
    hitWords = (uint32_t *)allocOrPanic(words, sizeof(uint32_t), 28);
    hitWordsSize = words;
  }
  const uint32_t *rows[2 * VIEWMAX];
  for (int j = 0; j < V.n; j++) {
    rows[2 * j] = bitMatrix + ((uint64_t)V.x[j] << bitRowShift);
    rows[2 * j + 1] = bitMatrix + ((uint64_t)(V.x[j] ^ 1) << bitRowShift);
  }
  uint32_t any = 0;
  for (uint64_t w = 0; w < words; w++) {
    uint32_t out = 0, miss1 = 0, miss2 = 0;
    for (int j = 0; j < V.n; j++) {
      out |= rows[2 * j][w];
      uint32_t miss = ~rows[2 * j + 1][w];
      miss2 |= miss1 & miss;
      miss1 |= miss;
    }
    uint32_t s = ~(out | miss2);
    if (w + 1 == words && (NLITS & 31)) s &= (1u << (NLITS & 31)) - 1;
    hitWords[w] = s;
    any |= s;
  }
  return any != 0;
}

// Reason of a success of z against C: C's own reason and the reason of every
// implication used, each binary clause's reason as the left operand. The
// missing literal contributes nothing.
static DAG *hitReason(int z, const Clause *C) {
  DAG *R = C->dag;
  // matrix mode: z's row, found once (the calls below cannot move it)
  const uint32_t *row =
      bitMatrix ? bitMatrix + ((uint64_t)z << bitRowShift) : nullptr;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    int nx = c->lit->index ^ 1;
    if (row ? (row[nx >> 5] >> (nx & 31)) & 1u : haveBclause(z, nx))
      R = andDAG(findBclauseDAG(z, nx), R);
  }
  return R;
}

// The two complemented literals of C with the shortest binary-clause lists
// (ties keep the earlier literal). Every literal implied by all but one
// literal of C is implied by one of the two, so their lists hold every
// candidate.
static void chooseCandidateLists(const Clause *C, Lit **best, Lit **second) {
  int min1 = NLITS, min2 = NLITS;
  *best = *second = nullptr;
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    Lit *n = neg(c->lit);
    if (n->numBcls < min1) {
      *second = *best;
      min2 = min1;
      *best = n;
      min1 = n->numBcls;
    } else if (n->numBcls < min2) {
      *second = n;
      min2 = n->numBcls;
    }
  }
}

// One success of candidate z against C: forced, or (z v m) with the literal
// m that missed; with reasons in the search form.
template <bool Search>
static inline void hitFound(int z, int m, HitResult h, Clause *C) {
  if (h == hitForced) // search form: with reasons
    pushupstackAs<Search>(z, Search ? hitReason(z, C) : &dagTrue);
  else
    pushbclsstackAs<Search>(z, m, Search ? hitReason(z, C) : &dagTrue);
}

// The candidates of the two lists, in list order; grown to the longest list
// met.
static int *candidates[2];
static uint64_t candidateSize[2];

// Doubles an int buffer of *size entries (1024 at first), keeping its first
// n; the candidate and added-literal buffers grow this way.
static void growInts(int **buf, uint64_t *size, uint64_t n) {
  uint64_t grownSize = *size ? 2 * *size : 1024;
  int *grown = (int *)allocOrPanic(grownSize, sizeof(int), 28);
  for (uint64_t i = 0; i < n; i++) grown[i] = (*buf)[i];
  free(*buf);
  *buf = grown;
  *size = grownSize;
}

static inline void growCandidates(int k, uint64_t n) {
  growInts(&candidates[k], &candidateSize[k], n);
}

// Reads both lists (the second may be null) into candidates, one entry of
// each in turn, so that the two chains of list entries are followed side by
// side.
static void readCandidates(const BinLitCls *p, const BinLitCls *q, uint64_t *n1,
                           uint64_t *n2) {
  uint64_t a = 0, b = 0;
  while (p || q) {
    if (p) {
      if (a == candidateSize[0]) growCandidates(0, a);
      candidates[0][a++] = litIndex(p->lit);
      p = p->next->next ? p->next : nullptr;
    }
    if (q) {
      if (b == candidateSize[1]) growCandidates(1, b);
      candidates[1][b++] = litIndex(q->lit);
      q = q->next->next ? q->next : nullptr;
    }
  }
  *n1 = a;
  *n2 = b;
}

// Preprocessing form: copies of the candidate lists, kept from one clause
// test to the next, since many clauses draw on the same lists between two
// changes. Preprocessing only adds entries at the front of a list and takes
// out entries whose literal is no longer active (true or merged away: unit
// propagation and merges hide those halves from every unassigned partner),
// and never reuses an entry. So a list that changed since its copy is the
// entries added at its front followed by the copy's entries with active
// literals: their count says how many were added, and the first entry kept
// (the tail when none is) must stand right after them, with its literal. A
// copy is remade from its old form and the new entries alone; only a list
// that does not match is walked whole (a checked build compares every copy
// with its list). The copies (literal index of each position, the head entry
// first) live in one arena, compacted when full; a new generation drops every
// copy.
struct ListCopy {
  const BinLitCls *first; // the list's first entry when copied
  int numBcls;            // its length then
  uint32_t gen;           // copyGen when copied
  uint64_t at;            // where in copyArena
};
static ListCopy *listCopies; // [copiesFor]
static int copiesFor = -1;
static int *copyArena;
static uint64_t arenaSize, arenaUsed;
// The arena given up by the last compaction, taken again by the next one of
// the same size.
static int *spareArena;
static uint64_t spareSize;
static uint32_t copyGen = 1;
constexpr uint64_t ARENA_MIN = 1u << 22;

// The literals of the entries added at the front of a list since its copy,
// in list order, one buffer for each of the two lists; grown to the most met.
static int *addedLits[2];
static uint64_t addedSize[2];

static inline void growAdded(int k, uint64_t n) {
  growInts(&addedLits[k], &addedSize[k], n);
}

// The positions in its copy of the entries a list kept (active literals),
// last first, as copyState found them for remakeCopy; one buffer for each of
// the two lists, grown to the longest copy met.
static uint32_t *keptPos[2];
static uint64_t keptSize[2], keptCount[2];

void resetHitCopies() {
  copyGen++;
  arenaUsed = 0;
  if (copiesFor != NLITS) {
    free(listCopies);
    listCopies = (ListCopy *)callocOrPanic((uint64_t)(NLITS > 0 ? NLITS : 1),
                                           sizeof(ListCopy), 28);
    copiesFor = NLITS;
  }
}

static inline bool copyValid(const Lit *L) {
  const ListCopy &c = listCopies[litIndex(L)];
  return c.gen == copyGen && c.numBcls == L->numBcls &&
         c.first == L->bclauses.next;
}

// How L's list stands against its copy: the copy holds it (0); or it is the
// k entries whose literals are in addedLits[slot] followed by the copy's
// entries with active literals (k + 1); or it must be copied whole (-1).
static int64_t copyState(const Lit *L, int slot) {
  const ListCopy &c = listCopies[litIndex(L)];
  if (c.gen != copyGen) return -1;
  if (c.numBcls == L->numBcls && c.first == L->bclauses.next) return 0;
  const int *old = copyArena + c.at;
  uint64_t n = (uint64_t)c.numBcls, kept = 0;
  if (keptSize[slot] < n) {
    uint64_t size = keptSize[slot] ? 2 * keptSize[slot] : 1024;
    while (size < n) size *= 2;
    free(keptPos[slot]);
    keptPos[slot] = (uint32_t *)allocOrPanic(size, sizeof(uint32_t), 28);
    keptSize[slot] = size;
  }
  uint32_t *pos = keptPos[slot];
  int next = -1; // the literal of the first entry kept; -1: none
  for (uint64_t j = n; j-- > 1;)
    if (isActiveLit(&THELITS[old[j]])) {
      pos[kept++] = (uint32_t)j;
      next = old[j];
    }
  keptCount[slot] = kept;
  if (1 + kept > (uint64_t)L->numBcls) return -1;
  uint64_t k = (uint64_t)L->numBcls - 1 - kept;
  const BinLitCls *q = L->bclauses.next;
  for (uint64_t j = 0; j < k; j++) {
    if (!q->next) return -1;
    if (j == addedSize[slot]) growAdded(slot, j);
    addedLits[slot][j] = litIndex(q->lit);
    q = q->next;
  }
  bool follows = next < 0 ? !q->next : q->next && litIndex(q->lit) == next;
  return follows ? (int64_t)k + 1 : -1;
}

// Copies L1's list and, unless null, L2's: one entry of each in turn, so
// that the two chains of list entries are followed side by side.
static inline void makeCopies(const Lit *L1, const Lit *L2) {
  ListCopy &c1 = listCopies[litIndex(L1)];
  c1 = {L1->bclauses.next, L1->numBcls, copyGen, arenaUsed};
  uint64_t n1 = (uint64_t)L1->numBcls, n2 = 0;
  int *out1 = copyArena + arenaUsed, *out2 = nullptr;
  arenaUsed += n1;
  if (L2) {
    ListCopy &c2 = listCopies[litIndex(L2)];
    c2 = {L2->bclauses.next, L2->numBcls, copyGen, arenaUsed};
    n2 = (uint64_t)L2->numBcls;
    out2 = copyArena + arenaUsed;
    arenaUsed += n2;
  }
  const BinLitCls *p = &L1->bclauses, *q = L2 ? &L2->bclauses : nullptr;
  uint64_t a = 0, b = 0;
  while ((p && a < n1) || (q && b < n2)) {
    if (p && a < n1) {
      out1[a++] = litIndex(p->lit);
      p = p->next->next ? p->next : nullptr;
    }
    if (q && b < n2) {
      out2[b++] = litIndex(q->lit);
      q = q->next->next ? q->next : nullptr;
    }
  }
  assert(a == n1 && b == n2 && !p && !q);
}

// L's list is the k entries added (buffer slot) followed by the entries of
// its copy with active literals (at the positions copyState kept): the new
// copy is the head's entry, those k, then the old copy's active entries.
static inline void remakeCopy(const Lit *L, uint64_t k, int slot) {
  ListCopy &c = listCopies[litIndex(L)];
  const int *old = copyArena + c.at;
  int *out = copyArena + arenaUsed;
  uint64_t m = 1;
  out[0] = old[0];
  for (uint64_t j = 0; j < k; j++, m++) out[m] = addedLits[slot][j];
  const uint32_t *pos = keptPos[slot];
  for (uint64_t i = keptCount[slot]; i-- > 0;) out[m++] = old[pos[i]];
  assert(m == (uint64_t)L->numBcls);
  c = {L->bclauses.next, L->numBcls, copyGen, arenaUsed};
  arenaUsed += m;
}

// The arena is full: the copies still valid (and those of keep1 and keep2,
// about to be remade from) move into a new one, twice as large as they and
// the next need take together (or as large as before when that is enough),
// so that copies are dropped only when their lists change. The old arena is
// kept as the spare for the next compaction.
static void compactCopies(uint64_t need, int keep1, int keep2) {
  auto kept = [keep1, keep2](int l) {
    return copyValid(&THELITS[l]) ||
           ((l == keep1 || l == keep2) && listCopies[l].gen == copyGen);
  };
  uint64_t live = 0;
  for (int l = 0; l < copiesFor; l++)
    if (kept(l)) live += (uint64_t)listCopies[l].numBcls;
  uint64_t size = arenaSize > ARENA_MIN ? arenaSize : ARENA_MIN;
  while (size < 2 * (live + need)) size *= 2;
  int *arena = spareArena;
  if (spareSize != size) { // the spare's pages are touched already
    free(spareArena);
    arena = (int *)allocOrPanic(size, sizeof(int), 28);
  }
  uint64_t used = 0;
  for (int l = 0; l < copiesFor; l++) {
    ListCopy &c = listCopies[l];
    if (!kept(l)) {
      c.gen = 0; // dropped: no remaking from it
      continue;
    }
    for (uint64_t k = 0; k < (uint64_t)c.numBcls; k++)
      arena[used + k] = copyArena[c.at + k];
    c.at = used;
    used += (uint64_t)c.numBcls;
  }
  spareArena = copyArena;
  spareSize = arenaSize;
  copyArena = arena;
  arenaSize = size;
  arenaUsed = used;
}

#ifndef NDEBUG
// A checked build's test of a copy against its list, entry by entry.
static bool copyMatches(const Lit *L) {
  const int *z = copyArena + listCopies[litIndex(L)].at;
  uint64_t n = 0;
  for (const BinLitCls *q = &L->bclauses; q->next; q = q->next, n++)
    if (n >= (uint64_t)L->numBcls || z[n] != litIndex(q->lit)) return false;
  return n == (uint64_t)L->numBcls;
}
#endif

// The candidates of L1's and (unless null) L2's lists, from their copies.
void copiedLists(const Lit *L1, const Lit *L2, const int **zs1, uint64_t *n1,
                 const int **zs2, uint64_t *n2) {
  int64_t s1 = copyState(L1, 0), s2 = L2 ? copyState(L2, 1) : 0;
  uint64_t need =
      (s1 ? (uint64_t)L1->numBcls : 0) + (s2 ? (uint64_t)L2->numBcls : 0);
  if (arenaUsed + need > arenaSize)
    compactCopies(need, s1 > 0 ? litIndex(L1) : -1, s2 > 0 ? litIndex(L2) : -1);
  if (s1 > 0) remakeCopy(L1, (uint64_t)(s1 - 1), 0);
  if (s2 > 0) remakeCopy(L2, (uint64_t)(s2 - 1), 1);
  if (s1 < 0)
    makeCopies(L1, s2 < 0 ? L2 : nullptr);
  else if (s2 < 0)
    makeCopies(L2, nullptr);
  assert(copyMatches(L1) && (!L2 || copyMatches(L2)));
  *zs1 = copyArena + listCopies[litIndex(L1)].at;
  *n1 = (uint64_t)L1->numBcls;
  if (L2) {
    *zs2 = copyArena + listCopies[litIndex(L2)].at;
    *n2 = (uint64_t)L2->numBcls;
  }
}

// Tests every candidate zs[0 .. n-1] of one list against C. The first list
// enters its candidates in litbuf; the second skips those. succ, when set,
// holds every candidate that can succeed; the others are not tested. *hit:
// some candidate of C has succeeded.
template <bool Search, bool Matrix>
static inline void hitsOnList(Clause *C, const ClauseView &V, const int *zs,
                              uint64_t n, bool first, const uint32_t *succ,
                              bool *hit) {
  for (uint64_t k = 0; k < n; k++) {
    int z = zs[k], m = -1;
    if (first)
      usAdd(litbuf, z);
    else if (litbuf->in[z])
      continue;
    if (succ && !((succ[z >> 5] >> (z & 31)) & 1u)) continue;
    HitResult h = hitTestClause<Matrix>(z, C, V, &m);
    if (h == hitNone) continue;
    if (!*hit) nClausesHits++;
    *hit = true;
    hitFound<Search>(z, m, h, C);
  }
}

// Both passes over the candidate lists. In matrix mode, when the rows cost
// less to read than the lists, the successes are found from the rows first:
// with none, the lists are not walked (nothing would be found there, and
// litbuf only serves the second pass); otherwise only the successes are
// tested on the walk. That holds while every list entry has its bit set,
// that is until a clause has been stored twice. Partner sets hold many more
// members than the lists (the partners satisfied or merged since), so there
// the lists are the cheaper source.
template <bool Search, bool Matrix>
static inline void clauseHits(Clause *C, Lit *best, Lit *second) {
  ClauseView V;
  viewClause(C, &V);
  const uint32_t *succ = nullptr;
  if (Matrix && second && V.n >= 0 && !duplicateBclauseSeen) {
    uint64_t listCost = (uint64_t)best->numBcls + (uint64_t)second->numBcls;
    uint64_t words = ((uint64_t)NLITS + 31) / 32;
    if (2 * words * (uint64_t)V.n <= 5 * listCost) {
      if (!matrixSuccesses(V)) return;
      succ = hitWords;
    }
  }
  const int *zs1 = nullptr, *zs2 = nullptr;
  uint64_t n1 = 0, n2 = 0;
  if constexpr (Search) { // search form: undo moves and reuses list entries
    readCandidates(&best->bclauses, second ? &second->bclauses : nullptr, &n1,
                   &n2);
    zs1 = candidates[0];
    zs2 = candidates[1];
  } else {
    copiedLists(best, second, &zs1, &n1, &zs2, &n2);
  }
  ClauseView W;
  bool hit = false;
  usClear(litbuf);
  // partner sets: the likeliest misses first
  auto order = [](const ClauseView &U, int src, ClauseView *out) {
    if constexpr (Matrix)
      sourceLast(U, src, out);
    else
      missesFirst(U, src, out);
  };
  if (V.n >= 0) order(V, litIndex(best) ^ 1, &W);
  hitsOnList<Search, Matrix>(C, V.n >= 0 ? W : V, zs1, n1, true, succ, &hit);
  if (second) {
    if (V.n >= 0) order(V, litIndex(second) ^ 1, &W);
    hitsOnList<Search, Matrix>(C, V.n >= 0 ? W : V, zs2, n2, false, succ, &hit);
  }
  usClear(litbuf);
}

// Clause test. litbuf is empty before and after; it keeps a candidate found
// on both lists from being tested twice. A conflict does not stop the
// passes; the propagation loop stops afterwards.
template <bool Search> static void findallhitsBody(Clause *C) {
  if (!C->active) return;
  nClausesChecked++;
  Lit *best, *second;
  chooseCandidateLists(C, &best, &second);
  if (bitMatrix)
    clauseHits<Search, true>(C, best, second);
  else
    clauseHits<Search, false>(C, best, second);
}

void findallhits(Clause *C) { findallhitsBody<true>(C); }
void findallhitsNoUndo(Clause *C) { findallhitsBody<false>(C); }

// Partner-set mode: the hit test of t against a clause C on F's list, with
// F's own entry (skip) left out: its two bits, fBits = pairBits(t, F), are the
// same for every clause of the list. Pre: fBits does not hold a stored
// (t v F). The outcome does not depend on the order in which literals are
// read. rowT, unless null, is t's set as a bit row (the store is symmetric:
// t's set holds x where x's holds t), which holds no tautology.
static inline HitResult hitTestBeside(int t, const Clause *C,
                                      const ClsLit *skip, int f, unsigned fBits,
                                      const uint32_t *rowT, int *miss) {
  int misses = 0;
  if (!(fBits & 2u)) {
    misses = 1;
    *miss = f;
  }
  for (ClsLit *c = C->lits.next; c->next; c = c->next) {
    if (c == skip) continue;
    int x = c->lit->index;
    if (rowT) {
      uint32_t w = rowT[x >> 5];
      if (((w >> (x & 31)) & 1u) || (x ^ t) == 1) return hitNone;
      if (((w >> ((x ^ 1) & 31)) & 1u) || x == t) continue;
    } else {
      unsigned both = pairBits<false>(t, x);
      if (both & 1u) return hitNone;
      if (both & 2u) continue;
    }
    if (++misses > 1) return hitNone;
    *miss = x;
  }
  return misses == 0 ? hitForced : hitBinary;
}

// Partner-set mode, one half of the binary-clause test: target T against
// every clause that holds F. True when T was forced, which ends the test.
// F's own literal gives the same two bits in every clause: they are read once
// (with a stored (T v F) every clause fails). The matrix mode of both halves
// is hitsInRows below.
template <bool Search> static inline bool hitsOfTarget(Lit *F, Lit *T) {
  litHitsChecked++;
  bool hit = false;
  int t = T->index, f = F->index;
  unsigned fBits = pairBits<false>(t, f);
  if (fBits & 1u) {
    for (LitCls *e = F->nclauses.next; e->next; e = e->next)
      clauseHitsChecked++;
    return false;
  }
  // t's set as a row (scratch slot 2) when the clauses are many enough; a
  // success only queues work, so the set does not change
  const uint32_t *rowT =
      partnerRow(&partnerSets[t], 2, 3 * (uint64_t)F->numncls);
  bool forced = false;
  for (LitCls *e = F->nclauses.next; e->next; e = e->next) {
    Clause *C = e->clause;
    int m = -1;
    clauseHitsChecked++;
    HitResult h = hitTestBeside(t, C, e->clslit, f, fBits, rowT, &m);
    if (h == hitNone) continue;
    if (!hit) litHitsFound++;
    hit = true;
    clauseHitsFound++;
    hitFound<Search>(t, m, h, C);
    if (h == hitForced) {
      forced = true;
      break;
    }
  }
  clearPartnerRow(&partnerSets[t], rowT, 2);
  return forced;
}

// The bits of one literal x of a clause in T's row for the row walk below:
// false when the clause fails (a stored (t v x), or a second miss).
static inline bool rowLitPasses(const uint32_t *row, uint32_t x, int *misses,
                                int *miss) {
  uint32_t w = row[x >> 5]; // bits x and x ^ 1 share a word
  if ((w >> (x & 31)) & 1u) return false;
  if ((w >> ((x ^ 1) & 31)) & 1u) return true;
  *miss = (int)x;
  return ++*misses <= 1;
}

// Matrix mode: the hit test of hitTestBeside with T's row and F's part found
// once for the whole list: missF is 1 (and *miss already F) when F does not
// imply t. The literals after F's entry are read on to the tail, then those
// before it back to the head, so that no entry is compared with F's and the
// clause record itself is not read: the outcome does not depend on the order.
static inline HitResult hitTestInRow(const uint32_t *row, const ClsLit *skip,
                                     int missF, int *miss) {
  int misses = missF;
  for (const ClsLit *c = skip->next; c->next; c = c->next)
    if (!rowLitPasses(row, (uint32_t)c->lit->index, &misses, miss))
      return hitNone;
  for (const ClsLit *c = skip->prev; c->prev; c = c->prev)
    if (!rowLitPasses(row, (uint32_t)c->lit->index, &misses, miss))
      return hitNone;
  return misses == 0 ? hitForced : hitBinary;
}

// A success of the row walk below, out of line: successes are rare against
// the clauses tested, and the walk keeps its values in registers.
template <bool Search>
[[gnu::noinline]] static void rowHitFound(int t, int m, HitResult h,
                                          Clause *C) {
  hitFound<Search>(t, m, h, C);
}

// Matrix mode of both halves of the binary-clause test (as hitsOfTarget does
// them with partner sets: target B against -A's clauses, then, unless B was
// forced, target A against -B's), the same tests in the same order: the
// target's row and F's bits are read once for a list, and the count of clauses
// checked is kept in a local, written back before a success is entered and at
// the end.
template <bool Search> static void hitsInRows(Lit *A, Lit *B) {
  Lit *F = neg(A), *T = B;
  for (int half = 0; half < 2; half++, F = neg(B), T = A) {
    litHitsChecked++;
    int t = T->index, f = F->index;
    const uint32_t *row = bitMatrix + ((uint64_t)t << bitRowShift);
    uint32_t fw = row[(uint32_t)f >> 5]; // bits f and f ^ 1 share a word
    if ((fw >> (f & 31)) & 1u) {         // a stored (t v F): every clause fails
      for (LitCls *e = F->nclauses.next; e->next; e = e->next)
        clauseHitsChecked++;
      continue;
    }
    const int missF = (fw >> ((f ^ 1) & 31)) & 1u ? 0 : 1;
    bool hit = false;
    long checked = 0;
    for (LitCls *e = F->nclauses.next; e->next; e = e->next) {
      int m = missF ? f : -1;
      checked++;
      HitResult h = hitTestInRow(row, e->clslit, missF, &m);
      if (h == hitNone) continue;
      clauseHitsChecked += checked;
      checked = 0;
      if (!hit) litHitsFound++;
      hit = true;
      clauseHitsFound++;
      rowHitFound<Search>(t, m, h, e->clause);
      if (h == hitForced) return;
    }
    clauseHitsChecked += checked;
  }
}

// Binary-clause test for a newly stored (A v B). Its new implications
// -A -> B and -B -> A can complete a hit only in a clause that holds -A
// (target B) or -B (target A). A forced target ends the test: the other half
// is skipped.
template <bool Search> static void checkClauseHitsBody(Lit *A, Lit *B) {
  if (!isActiveLit(A) || !isActiveLit(B)) return;
  if (A->numBcls <= 1) return;
  if (bitMatrix) {
    hitsInRows<Search>(A, B);
  } else {
    if (hitsOfTarget<Search>(neg(A), B)) return;
    hitsOfTarget<Search>(neg(B), A);
  }
}

void checkClauseHits(Lit *A, Lit *B) { checkClauseHitsBody<true>(A, B); }
void checkClauseHitsNoUndo(Lit *A, Lit *B) { checkClauseHitsBody<false>(A, B); }

template <bool Search> static void checkQueuedHits(ChkPair r) {
  Lit *A = findEqRoot(&THELITS[r.lit1]);
  Lit *B = findEqRoot(&THELITS[r.lit2]);
  checkClauseHitsBody<Search>(A, B);
}

void checkClauseHits(ChkPair r) { checkQueuedHits<true>(r); }
void checkClauseHitsNoUndo(ChkPair r) { checkQueuedHits<false>(r); }
