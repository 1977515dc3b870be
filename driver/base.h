// The driver's part that every folder uses: the command-line settings, the
// run counters, panic and the checked allocator every block sized from the
// input goes through, and the few points where the search meets the run (the
// stop flag, the file's variable numbers, the final report, the proof's
// switch).
#pragma once

#include <sys/types.h>

#include <cassert>
#include <csignal>
#include <cstdint>

// ------------------------------------------------------------- settings
// driver/settings.cpp (written by the option scan, read everywhere)
extern double time_out_val;        // processor seconds; 20000.0 unless -t N > 0
extern int FINDNEXTFN;             // -h N: heuristic number, 0..5; 4 by default
extern uint8_t DPL_debug;          // -d: trace the search
extern uint8_t print_solutions;    // -p clears: no model line
extern int pcr;                    // -pcr N: pacifier rate, 0 = off
extern uint8_t DOEQS;              // -e clears: no equivalences during search
extern uint8_t DOHYP;              // -hyp clears: no hits during search
extern uint8_t DOPPB;              // -ppb clears: no path prune-backs
extern uint8_t DOLPB;              // -lpb clears: no literal prune-backs
extern uint8_t DOCPB;              // -cpb clears: no conflict prune-backs
extern const char *filename;       // the problem file; base name after set-up
extern const char *timetable_name; // --timetable=FILE; null: --no-timetable
extern const char *proof_name;     // --proof=FILE; null: no proof
extern uint8_t proof_binary;       // --proof-format=binary
extern uint8_t PROOF; // 1 while a proof is written (proof/proof.h): set by
                      // proofOpen, cleared when it ends; the theory then
                      // keeps its nodes' levels for it

// -------------------------------------------------------------- counters
// Defined in driver/counters.cpp; each names the file that counts it. They are
// 64-bit so that a long run never overflows a figure of the report.
extern long this_num_solutions;  // search/dpl.cpp
extern long timed_out;           // search/dpl.cpp
extern long this_num_DPL;        // branches tried; search/dpl.cpp
extern long this_num_DPL_leaves; // search/dpl.cpp
extern long DPL_branches_saved;  // search/dpl.cpp
extern long pureReductions;      // heuristics/*.cpp
extern long eqsfound;            // inference/resolve.cpp
extern long subsumes;            // preprocess/initprob.cpp
extern long bclsResolved;        // inference/resolve.cpp
extern long bclsAdded;           // theory/bclause.cpp
extern long nClausesChecked;     // inference/hits.cpp
extern long nClausesHits;        // inference/hits.cpp
extern long clauseHitsChecked;   // inference/hits.cpp
extern long clauseHitsFound;     // inference/hits.cpp
extern long litHitsChecked;      // inference/hits.cpp
extern long litHitsFound;        // inference/hits.cpp
extern long forcedlits;          // search/pruneback.cpp
extern long forcedlitsAdded;     // search/pruneback.cpp
extern long forcedbcls;          // search/pruneback.cpp
extern long forcedbclsAdded;     // search/pruneback.cpp

// ------------------------------------------------------------ run end
// The reader's numbering, the stop flag and the report, as the search needs
// them to print a model and to end the run itself; driver.h has the rest.
// driver/dimacs.cpp: [NVARS] new 0-based variable -> the file's 0-based one.
extern int *orig_varnum;
// driver/stop.cpp: set by the time limit and the stop signals, never cleared
// (driver.h says who tests it).
extern volatile sig_atomic_t STOP_REQUESTED;
// One "c " line naming the signal that stopped the run; nothing otherwise.
void printStopCause();
// driver/progress.cpp (--progress): raised by its timer, tested by every
// search level, which then prints the progress line of that level.
extern volatile sig_atomic_t PROGRESS_DUE;
void printProgress(int level);
// driver/report.cpp: the final report of the run's counters and times.
void printProblemStats(const char *name);
// driver/model.cpp: the model of a satisfiable answer, given as the value of
// each literal (the reader's indices), whichever engine found it.
// checkModel panics when an input clause is not satisfied; printModel
// prints the "v" lines.
void checkModel(bool (*isTrue)(void *context, int lit), void *context);
void printModel(bool (*isTrue)(void *context, int lit), void *context);
// The same "v" lines for a model given as its true literals (DIMACS, in the
// file's numbers), in their order.
void printModelLiterals(const int *lits, uint64_t n);
// driver/input.cpp: the device and inode of the open input when it is a
// regular file (the proof file must be another).
bool inputFileId(dev_t *dev, ino_t *ino);

// ----------------------------------------------------------------- panic
// driver/panic.cpp
[[noreturn]] void panic(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
// Bytes of physical memory, read once; UINT64_MAX when the system does not
// tell.
uint64_t physicalMemory();
// The bytes this run may take for its blocks, fixed at the first call: the
// memory the kernel reports available then (MemAvailable), and no more than
// the address-space limit (ulimit -v) leaves beside what the process already
// maps; physical memory where the system tells neither.
uint64_t memoryLimit();
// Allocates count * size bytes (computed in 64 bits, overflow checked, and
// refused when the run's blocks together would exceed memoryLimit());
// panics with "Memory Allocation Failure #failno\n" when it cannot be had.
void *allocOrPanic(uint64_t count, uint64_t size, int failno);
// Same, zero-filled.
void *callocOrPanic(uint64_t count, uint64_t size, int failno);

// A pool's block, reserved at once and handed to the pool a batch at a
// time, so that a refill touches only the records it links: a large block
// costs the memory of what is used of it, and no refill holds the run for
// long. Records come out in the block's array order.
template <class T> struct FreshBlock {
  T *next = nullptr; // the first record not handed out yet
  T *end = nullptr;
};
template <class T> inline bool freshBlockUsedUp(const FreshBlock<T> &b) {
  return b.next == b.end;
}
// The next batch of at most `batch` records (*n of them); a used-up block is
// replaced first by a new one of `size` records (failing with failno).
template <class T>
T *takeFreshBatch(FreshBlock<T> *b, uint64_t size, uint64_t batch, int failno,
                  uint64_t *n) {
  assert(size > 0 && batch > 0);
  if (freshBlockUsedUp(*b)) {
    b->next = (T *)allocOrPanic(size, sizeof(T), failno);
    b->end = b->next + size;
  }
  *n = (uint64_t)(b->end - b->next);
  if (*n > batch) *n = batch;
  assert(*n > 0);
  T *first = b->next;
  b->next += *n;
  return first;
}
