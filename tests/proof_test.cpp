// --proof: a table of small problems, each forcing one kind of lemma (the
// report's counters show that the kind occurred), whose text and binary
// proofs both checkers accept, and whose report is the same with and without
// the proof; the option's refusals (a file that cannot be opened, a write
// error, a wrong format) end the run with status 1 and never an answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/proof_check.h"
#include "support/support.h"

namespace {

// The number after `label` in the report, or -1.
long counter(const std::string &out, const std::string &label) {
  size_t at = out.find(label);
  if (at == std::string::npos) return -1;
  return atol(out.c_str() + at + label.size());
}

// Records added by the prune-backs: the two "(N added" counts.
long pruneBacksAdded(const std::string &out) {
  long sum = 0;
  for (size_t at = out.find("("); at != std::string::npos;
       at = out.find("(", at + 1)) {
    char *end;
    long n = strtol(out.c_str() + at + 1, &end, 10);
    if (strncmp(end, " added", 6) == 0) sum += n;
  }
  return sum;
}

// The report with its processor times masked.
std::string masked(const std::string &out) {
  return std::regex_replace(out, std::regex("[0-9]+\\.[0-9]+"), "T");
}

// Standard error without the sanitizer's note on the search's own stack.
std::string ownErrors(const std::string &err) {
  std::string kept;
  for (const std::string &line : splitLines(err))
    if (line.find("ASan doesn't fully support makecontext") ==
        std::string::npos)
      kept += line + "\n";
  return kept;
}

struct Case {
  const char *kind;
  std::string cnf; // a fixture's path, or the text of the problem
  std::vector<std::string> options;
  // true when the report shows the kind of lemma occurred
  std::function<bool(const std::string &out)> occurred;
};

std::vector<Case> cases() {
  return {
      {"empty input clause",
       fixture("empty_clause.cnf"),
       {},
       [](const std::string &o) { return counter(o, "DPL called ") == 0; }},
      {"complementary units",
       "p cnf 1 2\n1 0\n-1 0\n",
       {},
       [](const std::string &o) { return counter(o, "DPL called ") == 0; }},
      {"unit through a binary clause",
       fixture("units_clash.cnf"),
       {},
       [](const std::string &o) { return counter(o, "DPL called ") == 0; }},
      {"preprocessing-only refutation",
       fixture("proof_preprocessing_only.cnf"),
       {},
       [](const std::string &o) {
         return counter(o, "DPL called ") == 0 && counter(o, "eqs ") > 0;
       }},
      {"pure literal over search-time equivalences",
       fixture("proof_pure_over_search_equivalence.cnf"),
       {},
       [](const std::string &o) {
         return counter(o, "DPL called ") > 0 && counter(o, "Pures ") > 0 &&
                counter(o, "eqs ") > 0;
       }},
      // a clause holding a literal and its representative loses the literal:
      // its binary form propagates one way only, so it needs its own lemma
      {"merge dropping a literal beside its representative",
       fixture("proof/merge_drop_beside_representative.cnf"),
       {},
       [](const std::string &o) {
         return counter(o, "DPL called ") > 0 && counter(o, "eqs ") > 0;
       }},
      // the lookahead of a deeper level derives a fact whose reason node is
      // an older fact's; once that level's branch is undone, the older fact
      // must still be written when a conflict rests on it
      {"reason shared with a fact of a deeper level",
       fixture("proof/reason_shared_with_a_deeper_level.cnf"),
       {"-hyp"},
       [](const std::string &o) { return counter(o, "DPL called ") > 2; }},
      {"backjumping",
       fixture("proof_backjump_and_prune_backs.cnf"),
       {},
       [](const std::string &o) {
         return counter(o, "Backjump branches saved ") > 0;
       }},
      {"conflict prune-backs alone",
       fixture("proof_backjump_and_prune_backs.cnf"),
       {"-ppb", "-lpb"},
       [](const std::string &o) { return pruneBacksAdded(o) > 0; }},
      {"literal prune-backs alone",
       fixture("proof_backjump_and_prune_backs.cnf"),
       {"-cpb", "-ppb"},
       [](const std::string &o) { return pruneBacksAdded(o) > 0; }},
      {"path prune-backs alone",
       fixture("proof/path_prune_back.cnf"),
       {"-cpb", "-lpb"},
       [](const std::string &o) { return pruneBacksAdded(o) > 0; }},
      {"no equivalences in search",
       fixture("proof_backjump_and_prune_backs.cnf"),
       {"-e", "-hyp"},
       [](const std::string &o) { return counter(o, "DPL called ") > 0; }},
  };
}

// The problem's path: a fixture as it is, a text written to dir.
std::string problemPath(const Case &c, const std::string &dir) {
  if (c.cnf.rfind("p cnf", 0) != 0) return c.cnf;
  std::string path = dir + "/problem.cnf";
  FILE *f = fopen(path.c_str(), "w");
  fputs(c.cnf.c_str(), f);
  fclose(f);
  return path;
}

TEST(Proof, EachLemmaKindIsAcceptedInBothFormats) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.kind);
    std::string dir = makeTempDir();
    std::string cnf = problemPath(c, dir);
    std::vector<std::string> plain = c.options;
    plain.push_back(cnf);
    RunResult without = runTarvik(plain, dir);
    ASSERT_EQ(without.status, 20) << without.out;
    EXPECT_TRUE(c.occurred(without.out)) << without.out;
    for (const char *format : {"text", "binary"}) {
      SCOPED_TRACE(format);
      std::string proof = dir + "/" + format + ".drat";
      std::vector<std::string> args{"--proof=" + proof,
                                    std::string("--proof-format=") + format};
      args.insert(args.end(), plain.begin(), plain.end());
      RunResult with = runTarvik(args, dir);
      ASSERT_EQ(with.status, 20) << with.out << with.err;
      EXPECT_EQ(masked(with.out), masked(without.out));
      EXPECT_EQ(ownErrors(with.err), "");
      EXPECT_EQ(proofRejection(cnf, proof, args), "");
    }
  }
}

// The run that is refuted before anything is derived writes the empty clause
// alone.
TEST(Proof, EmptyInputClauseGivesTheEmptyClause) {
  std::string dir = makeTempDir();
  RunResult r = runTarvik(
      {"--proof=" + dir + "/p.drat", fixture("empty_clause.cnf")}, dir);
  ASSERT_EQ(r.status, 20);
  EXPECT_EQ(readFile(dir + "/p.drat"), "0\n");
}

// A satisfiable run leaves what was written, and its answer and report stand.
TEST(Proof, SatisfiableRunKeepsItsAnswer) {
  std::string dir = makeTempDir();
  std::string cnf = fixture("random3sat_20_sat.cnf");
  RunResult with = runTarvik({"--proof=" + dir + "/p.drat", cnf}, dir);
  RunResult without = runTarvik({cnf}, dir);
  ASSERT_EQ(with.status, 10);
  EXPECT_EQ(masked(with.out), masked(without.out));
  EXPECT_EQ(ownErrors(with.err), "");
}

// The report, answer and counters stay as without --proof on problems that
// take real search, under every heuristic.
TEST(Proof, ReportUnchangedUnderEveryHeuristic) {
  std::string dir = makeTempDir();
  for (const char *name :
       {"proof_backjump_and_prune_backs.cnf", "pigeonhole_3_into_2.cnf",
        "proof_pure_over_search_equivalence.cnf", "random3sat_20_sat.cnf"}) {
    for (int h = 0; h <= 5; h++) {
      SCOPED_TRACE(std::string(name) + " -h " + std::to_string(h));
      std::string cnf = fixture(name);
      RunResult without = runTarvik({"-h", std::to_string(h), cnf}, dir);
      RunResult with = runTarvik(
          {"-h", std::to_string(h), "--proof=" + dir + "/p.drat", cnf}, dir);
      EXPECT_EQ(with.status, without.status);
      EXPECT_EQ(masked(with.out), masked(without.out));
    }
  }
}

TEST(Proof, UnopenableFileIsRefusedBeforeReading) {
  std::string dir = makeTempDir();
  RunResult r = runTarvik({"--proof=" + dir + "/no/such/dir/p.drat",
                           fixture("pigeonhole_3_into_2.cnf")},
                          dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, ""); // not even the settings line: nothing was read
  EXPECT_NE(r.err.find("cannot open the proof file"), std::string::npos)
      << r.err;
}

// /dev/full takes the file open and fails every write: the run reports it
// and exits 1 instead of answering.
TEST(Proof, WriteErrorIsReportedAndNeverAnswered) {
  std::string dir = makeTempDir();
  for (const char *name :
       {"pigeonhole_3_into_2.cnf", "proof_backjump_and_prune_backs.cnf"}) {
    SCOPED_TRACE(name);
    RunResult r = runTarvik({"--proof=/dev/full", fixture(name)}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("s UNSATISFIABLE"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("writing the proof to /dev/full failed"),
              std::string::npos)
        << r.err;
  }
}

// A proof path that names the problem file itself (by its name, a symbolic
// or a hard link, or standard input redirected from it) is refused before
// anything is written: the file used to be emptied before it was read.
TEST(Proof, TheProblemFileIsNeverWrittenOver) {
  const std::string text = readFile(fixture("pigeonhole_3_into_2.cnf"));
  const char *kScripts[] = {
      "exec {bin} --proof=p.cnf p.cnf",
      "ln -s p.cnf link.cnf && exec {bin} --proof=link.cnf p.cnf",
      "ln p.cnf hard.cnf && exec {bin} p.cnf --proof=hard.cnf",
      "exec {bin} --proof=p.cnf - < p.cnf",
  };
  for (const char *script : kScripts) {
    SCOPED_TRACE(script);
    std::string dir = makeTempDir();
    FILE *f = fopen((dir + "/p.cnf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    RunResult r = runShell(script, dir);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("s UNSATISFIABLE"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("is the problem file; it is not written over"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir + "/p.cnf"), text);
  }
}

// "-" (or /dev/stdout, or the file standard output already writes) puts the
// proof on standard output between the solver's own lines, every lemma a
// line of its own: both checkers accept the stream as it is, and without
// its lemma lines it is the run's output without --proof. Binary lemmas and
// the unprefixed lines of -d and -pcr would break the stream: refused.
TEST(Proof, OnStandardOutputBesideTheSolversLines) {
  std::string dir = makeTempDir();
  std::string cnf = fixture("proof_backjump_and_prune_backs.cnf");
  RunResult without = runTarvik({cnf}, dir);
  ASSERT_EQ(without.status, 20);
  const char *kScripts[] = {
      "exec {bin} --proof=- \"$1\" > out",
      "exec {bin} --proof=/dev/stdout \"$1\" > out",
      "exec {bin} --proof=out \"$1\" > out",
      "{bin} --proof=/dev/fd/1 \"$1\" | cat > out; exit ${PIPESTATUS[0]}",
  };
  for (const char *script : kScripts) {
    SCOPED_TRACE(script);
    std::string runDir = makeTempDir();
    RunResult r =
        runShell(std::string("set -- ") + cnf + "; " + script, runDir);
    std::string out = readFile(runDir + "/out"), own;
    ASSERT_EQ(r.status, 20) << r.err << out;
    std::vector<std::string> lines = splitLines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "c DRAT proof on standard output, between the solver's lines");
    int lemmas = 0;
    for (size_t i = 1; i < lines.size(); i++) {
      bool solver = lines[i].rfind("c", 0) == 0 || lines[i].rfind("s ", 0) == 0;
      if (solver)
        own += lines[i] + "\n";
      else
        lemmas++;
    }
    EXPECT_GT(lemmas, 1);
    EXPECT_EQ(masked(own), masked(without.out));
    EXPECT_EQ(proofRejection(cnf, runDir + "/out", {script}), "");
  }
  for (const std::vector<std::string> &extra :
       std::vector<std::vector<std::string>>{
           {"--proof-format=binary"}, {"-d"}, {"-pcr", "10"}}) {
    SCOPED_TRACE(extra[0]);
    std::vector<std::string> args{"--proof=-", cnf};
    args.insert(args.begin(), extra.begin(), extra.end());
    RunResult r = runTarvik(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("a proof on standard output is written as text"),
              std::string::npos)
        << r.err;
  }
  EXPECT_NE(access((dir + "/-").c_str(), F_OK), 0) << "no file named -";
}

TEST(Proof, RefusedOptionValues) {
  std::string dir = makeTempDir();
  std::string cnf = fixture("pigeonhole_3_into_2.cnf");
  const std::vector<std::vector<std::string>> refused = {
      {"--proof-format=ascii", "--proof=" + dir + "/p", cnf},
      {"--proof=", cnf},
      {"--proof", cnf},
      {"--proof=" + dir + "/p", "--cubes=" + dir + "/c.icnf", cnf}};
  for (const auto &args : refused) {
    SCOPED_TRACE(args[0]);
    RunResult r = runTarvik(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("s UNSATISFIABLE"), std::string::npos);
  }
}

} // namespace
