// Driver and reporting: the option scan and the run order, the DIMACS
// reader, the processor-time clock and the report, the stop signals and the
// output guard. driver/base.h holds what the other folders use (settings,
// counters, panic and the allocator).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "driver/base.h"

// ----------------------------------------------------------- option scan
// driver/options.cpp
// The 11-line usage text; ends the run with status 1.
[[noreturn]] void usage();
// Scans argv into the settings of base.h (FINDNEXTFN included). Returns false
// on no arguments or a bad/missing option value (the caller prints usage).
// --help and --version print and end the run with status 0; --time=SECONDS
// sets time_out_val itself (and -t after it wins again).
bool scanOptions(int argc, char **argv, int *timelimit, int *seed);
// driver/run.cpp: the rest of the run after the scan, every phase up to the
// exit status.
[[noreturn]] void runSolver(int timelimit, int seed);

// ---------------------------------------------------------------- reader
// driver/dimacs.cpp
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

// ------------------------------------------------------- clock and report
// driver/report.cpp
extern double start_cpu_time, init_cpu_time, end_cpu_time, temp_time;
double GetInternalRunTime(); // user + system processor seconds
void initProblemStats();
void recordInitTime();
void recordTime(const char *label);

// ----------------------------------------------------------- stopping
// driver/stop.cpp: the processor-time limit and the stop signals (SIGINT,
// SIGTERM, SIGXCPU, SIGALRM) only set STOP_REQUESTED. The reader, the set-up,
// the propagation loops and every search level test it and end the run as a
// time-out; it is never cleared.
extern volatile sig_atomic_t stopSignal; // the signal that asked; 0: timer
void catchStopSignals();
// Arms a timer that sets STOP_REQUESTED once the process has used that many
// processor seconds (counted from its start); false if none could be armed.
bool armTimeLimit(double seconds);

// ------------------------------------------------------------ proof file
// driver/drat.cpp: the file of --proof and the literals of its steps,
// shared by the proof writers of both engines.
// Opens path for the proof (/dev/stdout: a copy of standard output); -1
// with a message on standard error when it cannot be opened.
int dratOpen(const char *path);
// Closes it; false with a message on standard error when writeErrno (the
// first failed write's errno, 0 if none) or the close says a write failed.
bool dratClose(int fd, const char *path, int writeErrno);
constexpr int DRAT_LIT_ROOM = 16; // bytes one literal takes at most
// Literal d (DIMACS) at out: binary, its variable-length number; text, its
// digits and a blank. Returns the bytes written.
int dratLiteral(char *out, int d, bool binary);
// Writes buf[0 .. n) to fd whole (an interrupted write is retried); 0, or
// the errno of the write that failed.
int writeAll(int fd, const char *buf, size_t n);

// ----------------------------------------------------------------- output
// driver/report.cpp: standard output is block-buffered; these flush it and,
// when it cannot be written, say so on standard error and end the process
// with status 1, so no exit status claims an answer nobody received.
void flushOutput();
// Registers the same check for every exit of the process (exit 10 inside
// the search, 20, 0, panic's 1); refuses a closed standard output at once.
void guardOutput();
