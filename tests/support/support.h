// Test support: temporary files and directories, reading a problem into the
// theory, standard output capture, small CNF generators with a brute-force
// model oracle, splitting solver output, and the reference solver's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using Cnf = std::vector<std::vector<int>>; // DIMACS literals per clause

// A new empty folder, removed with its contents when the test process ends.
std::string makeTempDir();
// Makes the process's root of those folders now (before a fork, so that the
// children's folders go into it).
void makeTempRoot();
// Writes content into a fresh file (in a fresh temporary directory).
std::string writeTempFile(const std::string &content,
                          const std::string &name = "problem.cnf");
std::string readFile(const std::string &path);
// Writes content into path, every byte; fails the test when it cannot.
void writeFile(const std::string &path, const std::string &content);
// Whether path names a file or folder.
bool exists(const std::string &path);
// Path of the fixture `name` of tests/fixtures.
std::string fixture(const std::string &name);
// The lines of timetable.dat in dir.
std::vector<std::string> timetable(const std::string &dir);
// The cube-and-conquer runner as built beside the solver.
std::string runnerPath();

// readProblem on the text, written to a temporary file.
bool readCnfText(const std::string &text);
// readCnfText, initProblemStats and initprob; fails the test if unreadable.
void buildTheory(const std::string &text);

// Captures what fn prints to standard output in this process.
std::string captureStdout(const std::function<void()> &fn);

std::string cnfToText(const Cnf &cnf, int nvars);
// Random clauses of lengths minLen..maxLen over nvars variables.
Cnf randomCnf(uint64_t seed, int nvars, int nclauses, int minLen, int maxLen);
// Pigeons into holes, each pigeon in a hole, no two in one: satisfiable
// exactly when pigeons <= holes. Variable p * holes + h + 1 puts p in h.
Cnf pigeonHole(int pigeons, int holes);
// All models over variables 1..nvars (nvars <= 20), each as a bit mask with
// bit v-1 set when v is true.
std::vector<uint32_t> allModels(const Cnf &cnf, int nvars);
bool satisfies(const Cnf &cnf, const std::vector<int> &trueLits);
// Parses "v ..." lines of solver output into literals (0 excluded).
std::vector<int> parseModel(const std::string &out);
// The comma-separated fields of a line (a timetable.dat line has 12).
std::vector<std::string> splitCommas(const std::string &line);
// Lines of text, without their line ends.
std::vector<std::string> splitLines(const std::string &text);
// How often what occurs in text, overlaps included.
int countOf(const std::string &text, const std::string &what);
// The answers in the done files of a cube queue folder (lines "CUBE
// ANSWER", CUBE from 1): each cube's answers, in the order of the lines.
std::map<int, std::vector<std::string>> queueAnswers(const std::string &dir);
// Expects every cube 1..total of the queue in dir answered exactly once,
// UNSAT.
void expectEachCubeRefutedOnce(const std::string &dir, int total);
// Path of a reference solver on PATH (cadical, minisat, picosat), or "".
std::string referenceSolver();
// Answer of the reference solver: 10, 20, or -1 when none is available.
int referenceAnswer(const std::string &cnfPath);
