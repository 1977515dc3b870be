// The command line's side of the lookahead engine (lookahead/run.cpp): its
// options and the run of a problem the reader has read, with the driver's
// proof file, report, model check, exit statuses and timetable record. The
// engine itself (lookahead/solver.h) knows none of them.
#pragma once

// --engine=closure|lookahead and the lookahead engine's switches; false
// (with a message on standard error) for a value that is neither.
bool engineOption(const char *value);
bool noDoubleLookaheadOption();
bool noLocalLearningOption();
bool noNecessaryOption();
bool jumpDepthOption(const char *value);
bool lookaheadChosen(); // --engine=lookahead was given

// Solves the problem the reader read (an empty clause included) and ends
// the run: the report is named reportName.
[[noreturn]] void runLookahead(const char *reportName);
