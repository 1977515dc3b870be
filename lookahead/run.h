// The command line's side of the lookahead engine (lookahead/run.cpp): its
// options and the run of a problem the reader has read, with the driver's
// proof file, report, model check, exit statuses and timetable record. The
// engine itself (lookahead/solver.h) knows none of them.
#pragma once

#include "lookahead/solver.h"

// --engine=closure|lookahead and the lookahead engine's switches; false
// (with a message on standard error) for a value that is neither.
bool engineOption(const char *value);
bool noDoubleLookaheadOption();
bool noLocalLearningOption();
bool noNecessaryOption();
bool jumpDepthOption(const char *value);
bool lookaheadChosen(); // --engine=lookahead was given
// The switches those options set, for every run of the engine (a plain
// problem's and the conquering of an incremental one's cubes).
const LookaheadSolver::Switches &lookaheadSwitches();

// The report's two lines of the engine: "c Engine: lookahead (...)" with
// its switches, after the problem lines, and "c Lookahead: ..." with its
// counters, before the usual report.
void printEngineLine(const LookaheadSolver::Switches &sw);
void printLookaheadCounters(const LookaheadSolver::Stats &st);

// Solves the problem the reader read (an empty clause included) and ends
// the run: the report is named reportName.
[[noreturn]] void runLookahead(const char *reportName);
