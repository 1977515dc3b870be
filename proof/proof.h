// The DRAT proof of an unsatisfiable answer (--proof): the proof file with
// its encoding, and the lemmas of the DPL search. It sits on its own floor,
// above the theory and beside the engines that feed it: it reads the reason
// DAG's nodes and nothing of the inference or the search, which tell it what
// they derive and under which decisions (each branch's literal as it opens,
// a NoGood as its level bits). The one thing it asks back is the levels of a
// reason that rests on a level from 63 up (reasonLevels, below). Every call
// below but the file's opening does nothing while PROOF (driver/base.h) is 0.
#pragma once

#include <cstdint>

#include "driver/base.h"
#include "theory/theory.h"

// ------------------------------------------------------------ the file
// proof/drat.cpp
// Opens path for writing (binary: the binary DRAT encoding) and sets PROOF;
// false with a message on standard error when it cannot be opened. "-" is
// standard output, shared with the solver's lines (text only).
bool proofOpen(const char *path, bool binary);
// Once the problem's input is open, and before any lemma: empties the file,
// or refuses it (false, with a message) when it is that input itself.
bool proofTakeFile();
// A run refused after the opening: closes the proof and removes the file
// when the run made it, so a refused run leaves nothing behind.
void proofAbandon();
// One step of the proof: the addition (kind 'a') or deletion ('d') of the
// clause lits[0 .. n-1], each literal in the file's numbering
// (proofFileLit); nothing once a write has failed.
void proofStep(char kind, const int *lits, int n);
// The bytes of DIMACS literal d in a DRAT step, written at out (at most 12
// in either format); their count. Binary: the number 2|d| + (d < 0) in
// little-endian groups of 7 bits, the high bit set on all but the last;
// text: the decimal number and a blank. The library's own proof file
// writes its steps with it too.
inline int dratLiteral(char *out, int d, bool binary) {
  int len = 0;
  uint64_t u = d < 0 ? (uint64_t)(-(int64_t)d) : (uint64_t)d;
  if (binary) {
    u = 2 * u + (d < 0);
    while (u > 127) {
      out[len++] = (char)(0x80 | (u & 127));
      u >>= 7;
    }
    out[len++] = (char)u;
    return len;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (d < 0) out[len++] = '-';
  while (n) out[len++] = digits[--n];
  out[len++] = ' ';
  return len;
}
// Internal literal i in the file's numbering: the reader renumbered the
// variables.
inline int proofFileLit(int i) {
  int v = orig_varnum[i >> 1] + 1;
  return (i & 1) ? v : -v;
}
// The empty clause when refuted, then everything flushed: false (with a
// message on standard error) when some write failed; the proof is then
// incomplete.
bool proofFinish(bool refuted);

// ------------------------------------------------- the search's lemmas
// proof/lemmas.cpp. Levels are the search's, from 1; a fact's conditions
// are the negated literals of the levels its reason rests on.
void proofLemma(int lit, int lit2, const DAG *reason);
// A derived literal (lit2 == -1) or binary clause with its reason: written
// conditioned on the decisions of the levels the reason rests on.
inline void proofFact(int lit, int lit2, const DAG *reason) {
  if (PROOF) proofLemma(lit, lit2, reason);
}
// Set (by the caller) around the queueing of a fact that unit propagation
// derives from the clauses behind its reason: its lemma is left out, the
// checker's own propagation finds it. The next proofLemma call clears it.
extern uint8_t proofUnitStep;
// A merge dropped a literal of clause num (it held the representative too):
// the clause no longer propagates both ways as the input clause does, until
// the branch that dropped it is undone.
void proofMergeDrop(int num);
bool proofClauseIntact(int num);
// A reason walk saw nodes[0 .. n-1]: the fact lemmas waiting on them are
// written, oldest first.
void proofWalked(DAG *const *nodes, int n);
// A branch of level sets lit (second: the level's second branch): the fact
// lemmas of it wait until a walk needs them, and those written are deleted
// when it is undone (proofBranchUndone); failure clauses are never deleted.
void proofBranchLemmas(int level, int lit, bool second);
void proofDeleteBranchLemmas();
inline void proofBranch(int level, int lit, bool second) {
  if (PROOF) proofBranchLemmas(level, lit, second);
}
inline void proofBranchUndone() {
  if (PROOF) proofDeleteBranchLemmas();
}
// A NoGood is handed over as its level bits: level L is bit L % 32 of word
// L / 32 of levels, for L from 0 to limit (bit 0, a root fact, names no
// decision).
void proofNoGoodLemma(const uint32_t *levels, int limit, int decision,
                      int level);
void proofRecordLemma(const uint32_t *levels, int limit, int lit, int lowest);
// The clause of negated decisions of the NoGood's levels, and the negation
// of decision when it is not -1: the failed branch's literal at level, or
// none for the NoGood of level when it gives up (which also lets the clauses
// of its closed subtree go).
inline void proofNoGood(const uint32_t *levels, int limit, int decision,
                        int level) {
  if (PROOF) proofNoGoodLemma(levels, limit, decision, level);
}
// A prune-back's records: lit is refuted by the NoGood's levels, and its
// complement is recorded for levels from lowest (the shallowest, the last to
// close) up. Their clause, lit's complement with the negated decisions, is
// kept while level lowest is open.
inline void proofRecord(const uint32_t *levels, int limit, int lit,
                        int lowest) {
  if (PROOF) proofRecordLemma(levels, limit, lit, lowest);
}

// ----------------------------------------------- asked of the search
// search/nogood.cpp: the levels reason rests on, each once, in the order a
// walk of it meets them (0 for a root fact); valid until the next call.
const int *reasonLevels(DAG *reason, int *count);
