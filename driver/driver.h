// Driver and reporting: command-line settings, the DIMACS reader, the
// processor-time clock, the run counters with the final report, panic and the
// checked allocator every block sized from the input goes through.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>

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

// The 11-line usage text; ends the run with status 1.
[[noreturn]] void usage();
// Scans argv into the settings above (FINDNEXTFN included). Returns false on
// no arguments or a bad/missing option value (the caller prints usage).
// --help and --version print and end the run with status 0; --time=SECONDS
// sets time_out_val itself (and -t after it wins again).
bool scanOptions(int argc, char **argv, int *timelimit, int *seed);
// driver/run.cpp: the rest of the run after the scan, every phase up to the
// exit status.
[[noreturn]] void runSolver(int timelimit, int seed);

// ---------------------------------------------------------------- reader
// driver/dimacs.cpp
extern int *orig_varnum; // [NVARS]: new 0-based variable -> file's 0-based
// The name "-" reads standard input; the run then names it STDIN_NAME
// (filename is set to it), in messages, the report and timetable.dat.
bool readProblem(const char *name);
bool member(int key, const int *values, int count);

// ---------------------------------------------------- incremental input
// driver/icnf.cpp: "p inccnf" files, solved cube by cube in child runs.
bool isIncrementalCnf(const char *name); // never true for standard input
[[noreturn]] void solveIncremental(int timelimit, int seed);

// ----------------------------------------------------------- input bytes
// driver/input.cpp: the problem's bytes, plain or compressed (gzip, xz, lzma,
// bzip2, zstd: told by their first bytes, never by the name), from a file or,
// for the name "-", from standard input. One input is open at a time.
extern const char STDIN_NAME[];   // "<stdin>"
bool openInput(const char *name); // false (inputError says why): not opened
// Up to cap bytes of problem text into dst. 0 once the text is used up, or
// on a failure, which also sets *failed.
size_t readInput(unsigned char *dst, size_t cap, bool *failed);
bool inputCheckedAtEnd(); // compressed: check values follow the data
const char *inputError(); // why the input failed; "" while it has not
void closeInput();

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

// ------------------------------------------------------- clock and report
// driver/report.cpp
extern double start_cpu_time, init_cpu_time, end_cpu_time, temp_time;
double GetInternalRunTime(); // user + system processor seconds
void initProblemStats();
void recordInitTime();
void recordTime(const char *label);
void printProblemStats(const char *name);

// ----------------------------------------------------------- stopping
// driver/stop.cpp: the processor-time limit and the stop signals (SIGINT,
// SIGTERM, SIGXCPU, SIGALRM) only set STOP_REQUESTED. The reader, the set-up,
// the propagation loops and every search level test it and end the run as a
// time-out; it is never cleared.
extern volatile sig_atomic_t STOP_REQUESTED;
extern volatile sig_atomic_t stopSignal; // the signal that asked; 0: timer
void catchStopSignals();
// Arms a timer that sets STOP_REQUESTED once the process has used that many
// processor seconds (counted from its start); false if none could be armed.
bool armTimeLimit(double seconds);
// One "c " line naming the signal that stopped the run; nothing otherwise.
void printStopCause();

// ----------------------------------------------------------------- output
// driver/report.cpp: standard output is block-buffered; these flush it and,
// when it cannot be written, say so on standard error and end the process
// with status 1, so no exit status claims an answer nobody received.
void flushOutput();
// Registers the same check for every exit of the process (exit 10 inside
// the search, 20, 0, panic's 1); refuses a closed standard output at once.
void guardOutput();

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
