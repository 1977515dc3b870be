#include "support/proof_check.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/child_run.h"
#include "support/support.h"

std::string dratTrimPath() {
  static std::string path = [] {
    std::string script =
        std::string(TARVIK_SOURCE_DIR) + "/scripts/drat-trim.sh";
    RunResult r = runProgram({script, TARVIK_TOOLS_DIR}, "/tmp", 300);
    // Status 77 gives "" without failing the test; any other nonzero status gives "" too, but
    // records a failure.
    if (r.status == 77) return std::string();
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
  }();
  return path;
}

// drat-trim starts its lines with a carriage return. When a lemma fails RAT
// on its first literal, drat-trim tries its other literals and accepts the
// lemma if one passes, with the warning "RAT check on proof pivot failed";
// DRAT allows the first literal alone.
bool dratTrimVerified(const std::string &out) {
  bool verified = false;
  for (std::string line : splitLines(out)) {
    line.erase(0, line.find_first_not_of('\r'));
    if (line == "s VERIFIED") verified = true;
    if (line.find("RAT check on proof pivot failed") != std::string::npos)
      return false;
  }
  return verified;
}

static std::string tail(const std::string &text) {
  return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

std::string proofRejection(const std::string &cnfPath,
                           const std::string &proofPath,
                           const std::vector<std::string> &command) {
  std::string dir = proofPath.substr(0, proofPath.rfind('/'));
  std::string verdict;
  RunResult c = runProgram(
      {std::string(TARVIK_TOOLS_DIR) + "/checkproof", cnfPath, proofPath}, dir,
      300);
  if (c.status != 0)
    verdict = "checkproof refused the proof (exit " + std::to_string(c.status) +
              "):\n" + tail(c.out + c.err);
  std::string drat = dratTrimPath();
  // backward (its default) checks the lemmas a conflict needs, forward (-f)
  // every lemma
  for (const char *mode : {"backward", "forward"}) {
    if (!verdict.empty() || drat.empty()) break;
    std::vector<std::string> command{drat, cnfPath, proofPath};
    if (std::string(mode) == "forward") command.push_back("-f");
    RunResult d = runProgram(command, dir, 300);
    if (!dratTrimVerified(d.out))
      verdict = std::string("drat-trim (") + mode + ") refused the proof:\n" +
                tail(d.out + d.err);
  }
  if (verdict.empty()) {
    remove(proofPath.c_str()); // accepted: only rejected proofs are kept
    return "";
  }
  std::string line = "tarvik";
  for (const std::string &a : command) line += " " + a;
  if (FILE *f = fopen((dir + "/command").c_str(), "w")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
  return verdict + "\nkept in " + dir + " (CNF " + cnfPath + ", proof " +
         proofPath + ", command: " + line + ")";
}
