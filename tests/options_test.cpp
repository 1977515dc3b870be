// The options as the programs list them in --help against the documents
// that describe them: every option of tarvik --help is a row of the
// README's option table and an entry of man/tarvik.1, every option of
// tarvik-cnc --help is in the README's synopsis of the runner and an entry
// of man/tarvik-cnc.1, and none of them documents an option the program
// does not have. The lists come from --help itself, so an option added
// later is checked without touching this test.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/support.h"

namespace {

using Names = std::set<std::string>;

std::string source(const std::string &path) {
  return readFile(std::string(TARVIK_SOURCE_DIR) + "/" + path);
}

// An option's name from where it starts: the dashes and the lower-case
// letters and inner dashes after them ("--proof-format=F" gives
// "--proof-format", "-t N" gives "-t").
std::string optionAt(const std::string &text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] == '-') end++;
  while (end < text.size() && (islower((unsigned char)text[end]) ||
                               (text[end] == '-' && end + 1 < text.size() &&
                                islower((unsigned char)text[end + 1]))))
    end++;
  return text.substr(at, end - at);
}

// The options of a --help text: each line whose first word is an option
// form alone ("    --time=SECONDS  ...", "  --jobs=N  ...", an optional
// value as in "--progress[=SECONDS]", "     -p don't
// print"; not a wrapped "--sshloginfile;"), and, when `inLine` is set,
// each " -x" within a line as well (tarvik's usage line names -t and -h in
// its middle).
Names helpOptions(const std::string &help, bool inLine) {
  static const std::regex form(R"(--?[a-z][a-z-]*(=[^ ]+|\[=[^ ]+\])?)");
  Names names;
  for (const std::string &line : splitLines(help)) {
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos &&
        std::regex_match(line.substr(first, line.find(' ', first) - first),
                         form))
      names.insert(optionAt(line, first));
    for (size_t at = line.find(" -"); inLine && at != std::string::npos;
         at = line.find(" -", at + 1))
      if (at + 2 < line.size() && islower((unsigned char)line[at + 2]))
        names.insert(optionAt(line, at + 1));
  }
  return names;
}

// The options a manual page describes: the headings of its .TP entries that
// name an option (".B \-hyp", ".BI \-\-time= SECONDS"), in the OPTIONS
// section or in a section of their own (the lookahead engine's).
Names manOptions(const std::string &page) {
  Names names;
  std::vector<std::string> lines = splitLines(page);
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] != ".TP" || i + 1 == lines.size()) continue;
    std::string heading =
        std::regex_replace(lines[i + 1], std::regex(R"(\\-)"), "-");
    size_t at = heading.find(" -");
    if (heading.rfind(".B", 0) == 0 && at != std::string::npos)
      names.insert(optionAt(heading, at + 1));
  }
  return names;
}

// The first cells of the README's option table: rows "| `-t N` | ...".
Names readmeTableOptions(const std::string &readme) {
  Names names;
  for (const std::string &line : splitLines(readme))
    if (line.rfind("| `-", 0) == 0) names.insert(optionAt(line, 3));
  return names;
}

// Every option in the README's synopsis of the runner: the indented block
// that starts with "    tarvik-cnc ".
Names readmeRunnerSynopsis(const std::string &readme) {
  Names names;
  bool inBlock = false;
  for (const std::string &line : splitLines(readme)) {
    if (line.rfind("    tarvik-cnc ", 0) == 0) inBlock = true;
    if (inBlock && line.rfind("    ", 0) != 0) break;
    if (!inBlock) continue;
    for (size_t at = line.find("--"); at != std::string::npos;
         at = line.find("--", at + 2))
      names.insert(optionAt(line, at));
  }
  return names;
}

std::string list(const Names &names) { return testing::PrintToString(names); }

TEST(Options, EveryOptionOfHelpIsInTheReadmeAndTheManualPages) {
  std::string readme = source("README.md");
  ASSERT_FALSE(readme.empty());

  RunResult help = runTarvik({"--help"}, "/tmp");
  ASSERT_EQ(help.status, 0) << help.err;
  Names options = helpOptions(help.out, true);
  for (const char *known : {"-t", "-hyp", "-pcr", "--help", "--proof-format"})
    ASSERT_EQ(options.count(known), 1u) << known << " in " << list(options);
  EXPECT_EQ(readmeTableOptions(readme), options)
      << "the README's option table against tarvik --help";
  EXPECT_EQ(manOptions(source("man/tarvik.1")), options)
      << "man/tarvik.1 against tarvik --help";

  RunResult cnc = runProgram({runnerPath(), "--help"}, "/tmp");
  ASSERT_EQ(cnc.status, 0) << cnc.err;
  EXPECT_EQ(cnc.err, "");
  Names runner = helpOptions(cnc.out, false);
  for (const char *known : {"--jobs", "--slurm", "--tarvik", "--keep"})
    ASSERT_EQ(runner.count(known), 1u) << known << " in " << list(runner);
  EXPECT_EQ(readmeRunnerSynopsis(readme), runner)
      << "the README's synopsis of tarvik-cnc against its --help";
  EXPECT_EQ(manOptions(source("man/tarvik-cnc.1")), runner)
      << "man/tarvik-cnc.1 against tarvik-cnc --help";
}

// The runner's --version names the version that tarvik's does.
TEST(Options, RunnerVersionIsTarviks) {
  RunResult version = runProgram({runnerPath(), "--version"}, "/tmp");
  ASSERT_EQ(version.status, 0) << version.err;
  std::string tarvik = splitLines(runTarvik({"--version"}, "/tmp").out).at(0);
  ASSERT_EQ(tarvik.rfind("tarvik ", 0), 0u) << tarvik;
  EXPECT_EQ(version.out, "tarvik-cnc " + tarvik.substr(7) + "\n");
}

} // namespace
