// Checking the DRAT proof of an unsatisfiable run with both independent
// checkers: the project's checkproof and, when its source is beside the
// clone, drat-trim (built by scripts/drat-trim.sh into the tools folder),
// backward and forward.
#pragma once

#include <string>
#include <vector>

// drat-trim's path, or "" when ../shared/third_party/drat-trim is absent.
std::string dratTrimPath();
// drat-trim's output says the proof is a DRAT refutation: "s VERIFIED", and
// no lemma passed by RAT on a literal other than its first.
bool dratTrimVerified(const std::string &out);
// Empty when checkproof (and drat-trim, backward and forward, when available)
// accept proofPath as a refutation of cnfPath; the accepted proof is removed.
// Otherwise which checker refused it and its last words; the command that
// made the proof is written beside the proof (a file "command" in its
// folder), so the folder keeps CNF, command and proof.
std::string proofRejection(const std::string &cnfPath,
                           const std::string &proofPath,
                           const std::vector<std::string> &command);
