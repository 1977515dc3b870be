// Driver and reporting: the option scan and the run order, the DIMACS
// reader, the processor-time clock and the report, the stop signals and the
// output guard. driver/base.h holds what the other folders use (settings,
// counters, panic and the allocator).
#pragma once

#include <sys/types.h>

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

// ----------------------------------------------------------- model check
// driver/modelcheck.cpp: --check-model=FILE reads the problem with the
// reader below and checks the model on FILE's "v" lines against every
// clause instead of solving; checkModel ends the process with status 0 when
// every clause holds, 1 otherwise (one "c " line says why).
extern const char *model_check_name; // --check-model=FILE; null: solve
bool checkModelOption(const char *value);
[[noreturn]] void checkModel();

// ---------------------------------------------------------------- reader
// driver/dimacs.cpp
// The name "-" reads standard input; the run then names it STDIN_NAME
// (filename is set to it), in messages, the report and timetable.dat.
// beginProblem opens the input and reads past the comment and blank lines
// before its parameter line, printing nothing (a failure is reported by the
// read that follows); true when that line is "p inccnf". The input is opened
// this once, so standard input, a pipe or a FIFO is read like a file.
bool beginProblem(const char *name);
// Reads the problem begun (or begins it itself) and closes the input.
bool readProblem(const char *name);
// True when the last readProblem gave false because a stop request cut the
// reading short: nothing was printed, and the run ends as a time-out.
bool readProblemStopped();
// The rest of the begun input's text, from its parameter line on, in
// chunks; 0 at its end or on a failure (*failed set). closeInput ends it.
size_t readProblemText(unsigned char *dst, size_t cap, bool *failed);
bool member(int key, const int *values, int count);

// ---------------------------------------------------- incremental input
// driver/icnf.cpp: "p inccnf" problems, solved cube by cube in child runs,
// read from the input beginProblem found them in.
[[noreturn]] void solveIncremental(int timelimit, int seed);

// ----------------------------------------------------------- input bytes
// driver/input.cpp: the problem's bytes, plain or compressed (gzip, xz, lzma,
// bzip2, zstd: told by their first bytes, never by the name), from a file or,
// for the name "-", from standard input. One input is open at a time.
extern const char STDIN_NAME[];   // "<stdin>"
bool openInput(const char *name); // false (inputError says why): not opened
// Up to cap bytes of problem text into dst. 0 once the text is used up, or
// on a failure, which also sets *failed. An input that is no regular file
// waits for its bytes until a stop request, which is such a failure too.
size_t readInput(unsigned char *dst, size_t cap, bool *failed);
bool inputCheckedAtEnd(); // compressed: check values follow the data
const char *inputError(); // why the input failed; "" while it has not
bool inputStopped();      // a stop request ended a wait for bytes
// inputFileId (base.h) names the open input.
void closeInput();

// ------------------------------------------------------- clock and report
// driver/report.cpp
extern double start_cpu_time, init_cpu_time, end_cpu_time, temp_time;
// When the reading started (-1: not taken). The report of a run that timed
// out counts its times from there, as the limit does: the reading is part
// of the set-up time.
extern double read_cpu_time;
double GetInternalRunTime(); // user + system processor seconds
void initProblemStats();
void recordInitTime();
void recordTime(const char *label);
// The run's record in timetable.dat (or --timetable's file): result 1
// satisfiable, 0 unsatisfiable, -1 undecided; the counters as they stand.
void writeTimetable(const char *name, int result, double total, double init);
// A file name as the report writes it: a comma, a '%', a line end or any
// other control byte as %HH, so that a name never starts a line of its own.
void putName(FILE *f, const char *name);

// ----------------------------------------------------------- stopping
// driver/stop.cpp: the processor-time limit and the stop signals (SIGINT,
// SIGTERM, SIGHUP, SIGXCPU, SIGALRM) only set STOP_REQUESTED. The reader,
// the set-up, the propagation loops and every search level test it and end
// the run as a time-out; it is never cleared.
extern volatile sig_atomic_t stopSignal; // the signal that asked; 0: timer
void catchStopSignals();
void releaseStopSignals(); // back to their default actions
// The stop signals and the timer's: those that set STOP_REQUESTED.
void stopSignalSet(sigset_t *set);
// Arms a timer that sets STOP_REQUESTED once the process has used that many
// processor seconds (counted from its start); false if none could be armed.
bool armTimeLimit(double seconds);
// Takes the timer of armTimeLimit back: a run whose limit is kept per part
// (each cube's, on its thread's clock) has no limit of the whole process.
void disarmTimeLimit();
// Installs handler for signo and has it sent once the process has used that
// many processor seconds since its start, and every that many after that
// when repeating; false when no such timer could be had.
bool processTimer(int signo, void (*handler)(int), double seconds, bool repeat);

// --------------------------------------------------------------- progress
// driver/progress.cpp: --progress[=SECONDS] (value null: 5 s); false on a
// value that is not a positive number. startProgress arms the timer (true
// when the option is off); false when no timer could be had.
bool progressOption(const char *value);
bool startProgress();

// ----------------------------------------------------------------- output
// driver/report.cpp: standard output is block-buffered; these flush it and,
// when it cannot be written, say so on standard error and end the process
// with status 1, so no exit status claims an answer nobody received.
void flushOutput();
// Registers the same check for every exit of the process (exit 10 inside
// the search, 20, 0, panic's 1); refuses a closed standard output at once.
void guardOutput();
