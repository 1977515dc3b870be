// The command line's side of the lookahead engine (lookahead/run.cpp): its
// options, the proof file it writes, and the run of a problem the reader
// has read, with the driver's report, model check, exit statuses and
// timetable record. The engine itself (lookahead/solver.h) knows none of
// them.
#pragma once

// --engine=closure|lookahead and the lookahead engine's switches; false
// (with a message on standard error) for a value that is neither.
bool engineOption(const char *value);
bool noDoubleLookaheadOption();
bool noLocalLearningOption();
bool noNecessaryOption();
bool jumpDepthOption(const char *value);
bool lookaheadChosen(); // --engine=lookahead was given

// Opens the proof file of --proof for this engine; false with a message on
// standard error when it cannot be opened.
bool lookaheadProofOpen(const char *path, bool binary);

// Solves the problem the reader read (an empty clause included) and ends
// the run: the report is named reportName.
[[noreturn]] void runLookahead(const char *reportName);
