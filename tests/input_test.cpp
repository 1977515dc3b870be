// The reader's input layer: problems compressed by the distribution's own
// tools, and problems on standard input, give what the plain file gives;
// the format is told by content, not by name; cut and corrupt data are read
// errors, never a shorter problem; long inputs decode across every buffer
// boundary; and the install puts the binary and the manual page in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/child_run.h"
#include "support/compressors.h"
#include "support/support.h"
#include "theory/theory.h"

namespace {

const std::string kSettings = "c Settings: FINDNEXTFN=4, timeoutval=20000\n";
const std::string kFailed = "c Problem reading CNF file.\n";

std::string fixtureText(const std::string &name) {
  return readFile(std::string(TARVIK_SOURCE_DIR) + "/tests/fixtures/" + name);
}

void replaceAll(std::string &s, const std::string &from,
                const std::string &to) {
  for (size_t at = s.find(from); at != std::string::npos;
       at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// What a run shows apart from its problem's name and its processor times:
// the exit status, the output with the name and the time figures masked, and
// the timetable.dat line with those fields masked.
struct Seen {
  int status;
  std::string out, table;
  bool operator==(const Seen &o) const {
    return status == o.status && out == o.out && table == o.table;
  }
};
std::ostream &operator<<(std::ostream &os, const Seen &s) {
  return os << "status " << s.status << "\n" << s.out << "table: " << s.table;
}

Seen seen(const RunResult &r, const std::string &dir, const std::string &name) {
  Seen s{r.status, "", ""};
  for (std::string line : splitLines(r.out)) {
    replaceAll(line, "c " + name + ":", "c {name}:");  // the report's
    replaceAll(line, "input " + name, "input {name}"); // the reader's
    if (line.rfind("c Init time:", 0) == 0) line = "c Init time:";
    size_t used = line.find(") used, DPL called");
    if (line.rfind("c (", 0) == 0 && used != std::string::npos)
      line = "c (" + line.substr(used);
    s.out += line + "\n";
  }
  std::string table = readFile(dir + "/timetable.dat");
  if (!table.empty()) {
    std::vector<std::string> f = splitCommas(splitLines(table).back());
    EXPECT_EQ(f.size(), 12u) << table;
    EXPECT_EQ(f[0], name);
    if (f.size() == 12) f[0] = f[2] = f[3] = "#";
    for (const std::string &x : f) s.table += x + ",";
  }
  return s;
}

// Runs the file (relative to a fresh working directory holding data under
// that name), or, for the name "-", data as standard input.
Seen runOn(const std::string &data, const std::string &file) {
  std::string dir = makeTempDir();
  RunResult r;
  if (file == "-") {
    std::string input = writeTempFile(data, "stdin");
    r = runTarvik({"-"}, dir, input);
  } else {
    writeFile(dir + "/" + file, data);
    r = runTarvik({file}, dir);
  }
  return seen(r, dir, file == "-" ? "<stdin>" : file);
}

struct Problem {
  const char *name, *text; // text, or a fixture's name when it ends in .cnf
};
// clang-format off
const Problem kProblems[] = {
    {"satisfiable", "random3sat_20_sat.cnf"},
    {"unsatisfiable", "pigeonhole_3_into_2.cnf"},
    {"unused variables renumbered", "p cnf 5 2\n1 5 0\n-5 3 0\n"},
    {"empty clause", "c\np cnf 3 3\n1 -2 3 0\n0\n2 0\n"},
    {"text ends inside a clause", "p cnf 3 3\n1 2 0\n-1 3 0\n2 -3"},
    {"per-cent trailer", "p cnf 3 5\n1 -2 0\n2 3 0\n%\n0\n"},
    {"bad literal", "p cnf 2 1\n1 3 0\n"},
    {"no parameter line", "c only a comment\n"},
};
// clang-format on

std::string problemText(const Problem &p) {
  std::string t = p.text;
  return t.size() > 4 && t.substr(t.size() - 4) == ".cnf" ? fixtureText(t) : t;
}

} // namespace

// Every problem, in every compressed form, from a file and from standard
// input, shows what its plain file shows: status, lines and timetable line.
TEST(Input, CompressedAndStandardInputReadAsPlain) {
  for (const Problem &p : kProblems) {
    SCOPED_TRACE(p.name);
    std::string text = problemText(p);
    Seen plain = runOn(text, "problem.cnf");
    EXPECT_EQ(runOn(text, "-"), plain) << "plain on standard input";
    for (const std::string &format : kCompressedFormats) {
      SCOPED_TRACE(format);
      std::string packed = compressWith(format, text);
      ASSERT_FALSE(packed.empty());
      EXPECT_EQ(runOn(packed, "problem.cnf." + format), plain);
      EXPECT_EQ(runOn(packed, "-"), plain) << "on standard input";
    }
  }
}

// The first bytes decide: plain text under a compressor's suffix is plain,
// and compressed data under any name is decompressed.
TEST(Input, FormatToldByContentNotByName) {
  std::string text = fixtureText("random3sat_20_sat.cnf");
  Seen plain = runOn(text, "problem.cnf");
  ASSERT_EQ(plain.status, 10);
  struct Case {
    const char *format; // "" for plain text
    const char *file;
  };
  const Case kCases[] = {{"", "problem.cnf.gz"},    {"", "problem.cnf.xz"},
                         {"", "problem.cnf.zst"},   {"gzip", "problem.cnf"},
                         {"xz", "problem.cnf.bz2"}, {"bzip2", "problem.gz"},
                         {"zstd", "problem"},       {"lzma", "problem.cnf.xz"}};
  for (const Case &c : kCases) {
#ifndef TARVIK_HAVE_ZSTD
    if (std::string(c.format) == "zstd") continue; // built without libzstd
#endif
    SCOPED_TRACE(std::string(c.format) + " named " + c.file);
    std::string data = *c.format ? compressWith(c.format, text) : text;
    EXPECT_EQ(runOn(data, c.file), plain);
  }
}

// A compressed problem that is cut short or damaged anywhere (in its data,
// its check values, or after its end) is a read error that names the cause;
// it is never read as the shorter problem it decodes to.
TEST(Input, CutOrCorruptDataIsReadError) {
  std::string sat = fixtureText("random3sat_20_sat.cnf");
  // the empty clause ends the clauses at once, but the data is still checked
  std::string empty = "p cnf 3 3\n1 -2 3 0\n0\n2 0\n" + sat;
  // the clauses end in the first chunk, the data megabytes later
  std::string tail = "p cnf 3 2\n1 -2 0\n2 3 0\n";
  while (tail.size() < (3u << 20)) tail += "c text after the clauses\n";
  struct Damage {
    const char *name;
    const std::string *text;
    std::string (*apply)(std::string);
    const char *cause; // the message's cause, before the format's name
  };
  const Damage kDamage[] = {
      {"cut in half", &sat,
       [](std::string d) { return d.substr(0, d.size() / 2); }, "truncated"},
      {"last byte cut", &sat,
       [](std::string d) { return d.substr(0, d.size() - 1); }, "truncated"},
      {"byte in the middle flipped", &sat,
       [](std::string d) {
         d[d.size() / 2] ^= 0x10;
         return d;
       },
       "corrupt"},
      {"check value flipped", &sat,
       [](std::string d) {
         d[d.size() - 3] ^= 0x01;
         return d;
       },
       "corrupt"},
      {"text after the end", &sat,
       [](std::string d) {
         return d + "this is not compressed data, only text after it\n";
       },
       "corrupt"},
      {"long text after the clauses, last byte cut", &tail,
       [](std::string d) { return d.substr(0, d.size() - 1); }, "truncated"},
      {"long text after the clauses, check value flipped", &tail,
       [](std::string d) {
         d[d.size() - 3] ^= 0x01;
         return d;
       },
       "corrupt"},
      {"empty clause, then a flipped byte", &empty,
       [](std::string d) {
         d[d.size() / 2] ^= 0x10;
         return d;
       },
       "corrupt"},
  };
  for (const Damage &dmg : kDamage) {
    for (const std::string &format : kCompressedFormats) {
      SCOPED_TRACE(std::string(dmg.name) + ", " + format);
      std::string data = dmg.apply(compressWith(format, *dmg.text));
      for (const char *file : {"problem.cnf", "-"}) {
        std::string dir = makeTempDir();
        RunResult r;
        if (std::string(file) == "-") {
          r = runTarvik({"-"}, dir, writeTempFile(data, "stdin"));
        } else {
          writeFile(dir + "/" + file, data);
          r = runTarvik({file}, dir);
        }
        std::string name = std::string(file) == "-" ? "<stdin>" : file;
        std::string head = kSettings + "Error reading input " + name + ": " +
                           dmg.cause + " " + format + " data";
        std::string tail = "!\n" + kFailed;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        EXPECT_TRUE(r.out.size() >= head.size() + tail.size() &&
                    r.out.substr(r.out.size() - tail.size()) == tail &&
                    r.out.find('\n', kSettings.size()) ==
                        r.out.size() - tail.size() + 1)
            << "one message line, then the driver's: " << r.out;
        EXPECT_FALSE(exists(dir + "/timetable.dat"));
      }
    }
  }
}

// Standard input is named "<stdin>" in the messages, the report and the
// timetable.dat line; "-" is never a file, "./-" is.
TEST(Input, StandardInputIsNamedStdin) {
  std::string sat = fixtureText("random3sat_20_sat.cnf");
  std::string emptyInput = writeTempFile("", "stdin");
  std::string satInput = writeTempFile(sat, "stdin");

  std::string dir = makeTempDir();
  RunResult r = runTarvik({"-"}, dir, emptyInput);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kSettings + "Problems finding parameter line in input " +
                       "<stdin>\n" + kFailed);
  EXPECT_FALSE(exists(dir + "/timetable.dat"));

  // options on either side; the empty-clause path keeps the name as well
  const std::string kEmptyClause = "p cnf 2 2\n1 2 0\n0\n";
  struct Case {
    std::vector<std::string> args;
    const std::string *input;
    int status;
    const char *result;
  };
  const Case kCases[] = {
      {{"-"}, &sat, 10, "c <stdin>:c SATISFIABLE: 1 solution(s) found."},
      {{"-t", "60", "-", "-h", "2"},
       &sat,
       10,
       "c <stdin>:c SATISFIABLE: 1 solution(s) found."},
      {{"-"}, &kEmptyClause, 20, "c <stdin>:c NOT SATISFIABLE"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    dir = makeTempDir();
    r = runTarvik(c.args, dir, writeTempFile(*c.input, "stdin"));
    EXPECT_EQ(r.status, c.status);
    std::vector<std::string> lines = splitLines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.result), lines.end())
        << r.out;
    std::vector<std::string> table =
        splitLines(readFile(dir + "/timetable.dat"));
    ASSERT_EQ(table.size(), 1u);
    std::vector<std::string> f = splitCommas(table[0]);
    EXPECT_EQ(f.size(), 12u);
    EXPECT_EQ(f[0], "<stdin>");
  }

  // a file called "-" is read only as "./-"
  dir = makeTempDir();
  writeFile(dir + "/-", sat);
  EXPECT_EQ(runTarvik({"-"}, dir, emptyInput).status, 1);
  r = runTarvik({"./-"}, dir, emptyInput);
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(splitCommas(splitLines(readFile(dir + "/timetable.dat"))[0])[0],
            "-");
}

// An input that is no regular file is opened once and read front to back:
// a pipe named /dev/stdin or made by <(...), a FIFO with a writer, standard
// input from a pipe, and an incremental problem on each. The input used to
// be opened twice (the first time to look for "p inccnf"), which lost the
// pipe's first bytes or left the second open of the FIFO waiting for ever;
// each run answers as the regular file does.
TEST(Input, PipesAndFifosAreReadOnce) {
  const char *kForms[] = {
      "cat problem | exec {bin} /dev/stdin",
      "exec {bin} <(cat problem)",
      "mkfifo fifo && { cat problem > fifo & } && exec {bin} fifo",
      "cat problem | exec {bin} -",
  };
  const std::string kIncremental =
      "p inccnf\n1 2 0\n-1 2 0\na -2 0\na 1 2 0\na -1 0\n";
  const std::string kProblems[] = {fixtureText("random3sat_20_sat.cnf"),
                                   fixtureText("pigeonhole_3_into_2.cnf"),
                                   kIncremental};
  for (const std::string &text : kProblems) {
    std::string dir = makeTempDir();
    writeFile(dir + "/problem", text);
    RunResult file = runTarvik({"problem"}, dir);
    ASSERT_TRUE(file.status == 10 || file.status == 20) << file.out;
    std::vector<std::string> lines = splitLines(file.out);
    std::string status =
        file.status == 10 ? "s SATISFIABLE" : "s UNSATISFIABLE";
    ASSERT_NE(std::find(lines.begin(), lines.end(), status), lines.end());
    for (const char *script : kForms) {
      SCOPED_TRACE(script + (" on " + text.substr(0, 12)));
      std::string runDir = makeTempDir();
      writeFile(runDir + "/problem", text);
      RunResult r = runShell(script, runDir);
      EXPECT_EQ(r.status, file.status) << r.out << r.err;
      lines = splitLines(r.out);
      EXPECT_NE(std::find(lines.begin(), lines.end(), status), lines.end())
          << r.out;
      EXPECT_EQ(parseModel(r.out), parseModel(file.out)) << r.out;
    }
  }
}

namespace {

// The input clauses as read: the counts and every slot's clauses in order.
struct Clauses {
  int nvars, nclauses;
  std::vector<std::vector<std::vector<int>>> slots;
  std::string printed;
};

Clauses readClauses(const std::string &path) {
  Clauses c{0, 0, {}, ""};
  bool ok = false;
  c.printed = captureStdout([&] { ok = readProblem(path.c_str()); });
  EXPECT_TRUE(ok) << path << ": " << c.printed;
  c.nvars = NVARS;
  c.nclauses = NCLAUSES;
  c.slots.resize(256);
  for (int slot = 0; slot < 256; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      c.slots[slot].emplace_back(cl->lits, cl->lits + cl->len);
  return c;
}

bool operator==(const Clauses &a, const Clauses &b) {
  return a.nvars == b.nvars && a.nclauses == b.nclauses && a.slots == b.slots &&
         a.printed == b.printed;
}

} // namespace

// A problem of several megabytes crosses the reader's chunk and the
// decoder's buffer many times, and one split in the middle of a number into
// two concatenated members (streams, frames) still reads as the whole.
TEST(Input, LongCompressedProblemReadsSameClauses) {
  Cnf cnf = randomCnf(20240611, 30000, 100000, 1, 6);
  std::string text = "c long problem\n" + cnfToText(cnf, 30000);
  ASSERT_GT(text.size(), 2u << 20);
  std::string dir = makeTempDir();
  writeFile(dir + "/plain.cnf", text);
  Clauses plain = readClauses(dir + "/plain.cnf");
  ASSERT_EQ(plain.nclauses, 100000);

  size_t cut = text.find(" 0\n", text.size() / 2) - 1; // inside a literal
  for (const std::string &format : kCompressedFormats) {
    SCOPED_TRACE(format);
    std::string path = dir + "/whole." + format;
    writeFile(path, compressWith(format, text));
    EXPECT_TRUE(readClauses(path) == plain);
    if (format == "lzma") continue; // one stream per file by that format
    path = dir + "/split." + format;
    writeFile(path, compressWith(format, text.substr(0, cut)) +
                        compressWith(format, text.substr(cut)));
    EXPECT_TRUE(readClauses(path) == plain) << "two members";
  }
}

// cmake --install puts the binaries, the manual pages and the licence under
// the prefix; the page documents every option of the usage text, and
// nothing else.
TEST(Install, PutsBinaryAndManualPage) {
  std::string cmake = findOnPath("cmake");
  ASSERT_FALSE(cmake.empty()) << "cmake is not on PATH";
  std::string prefix = makeTempDir();
  RunResult r = runProgram(
      {cmake, "--install", TARVIK_TOOLS_DIR, "--prefix", prefix}, prefix);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  EXPECT_EQ(access((prefix + "/bin/tarvik-cnc").c_str(), X_OK), 0)
      << "the cube-and-conquer runner is installed beside tarvik";
  EXPECT_EQ(access((prefix + "/bin/checkproof").c_str(), X_OK), 0)
      << "the proof checker the README names is installed beside tarvik";
  // the runner's page and the licence, as they are in the sources
  const char *copies[][2] = {
      {"/share/man/man1/tarvik-cnc.1", "/man/tarvik-cnc.1"},
      {"/share/doc/tarvik/LICENSE", "/LICENSE"}};
  for (const auto &copy : copies) {
    std::string installed = readFile(prefix + copy[0]);
    EXPECT_FALSE(installed.empty()) << copy[0];
    EXPECT_EQ(installed, readFile(std::string(TARVIK_SOURCE_DIR) + copy[1]))
        << copy[0];
  }
  RunResult usage = runProgram({prefix + "/bin/tarvik"}, prefix);
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out, runTarvik({}, prefix).out);

  std::string page = readFile(prefix + "/share/man/man1/tarvik.1");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page, readFile(std::string(TARVIK_SOURCE_DIR) + "/man/tarvik.1"));
  for (const char *section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH INPUT FORMAT",
                              ".SH OUTPUT", ".SH EXIT STATUS", ".SH FILES"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  EXPECT_NE(page.find("timetable.dat"), std::string::npos);

  // each option the usage text names: a dash and letters after a blank
  std::set<std::string> inUsage, inPage;
  const std::string &u = usage.out;
  for (size_t at = u.find(" -"); at != std::string::npos;
       at = u.find(" -", at + 1)) {
    size_t end = at + 2;
    while (end < u.size() && islower((unsigned char)u[end])) end++;
    if (end > at + 2) inUsage.insert(u.substr(at + 1, end - at - 1));
  }
  // and each long option that --help adds: "    --name" at a line start
  std::set<std::string> inHelp;
  for (const std::string &l : splitLines(runTarvik({"--help"}, prefix).out)) {
    if (l.rfind("    --", 0) != 0) continue;
    size_t end = 6;
    while (end < l.size() && (islower((unsigned char)l[end]) || l[end] == '-'))
      end++;
    inHelp.insert(l.substr(4, end - 4));
  }
  // each option the page describes: a ".TP" heading ".B \-x" or ".BI \-x ..."
  // (a long option: ".B \-\-name" or ".BI \-\-name= VALUE")
  std::set<std::string> longInPage;
  std::vector<std::string> lines = splitLines(page);
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    if (lines[i] != ".TP") continue;
    const std::string &h = lines[i + 1];
    size_t at = h.find(" \\-");
    if ((h.rfind(".B ", 0) == 0 || h.rfind(".BI ", 0) == 0) &&
        at != std::string::npos) {
      if (h.compare(at + 3, 2, "\\-") == 0) {
        std::string name = "--";
        for (size_t k = at + 5; k < h.size(); k++) {
          if (islower((unsigned char)h[k]))
            name += h[k];
          else if (h.compare(k, 2, "\\-") == 0)
            name += '-', k++;
          else
            break;
        }
        longInPage.insert(name);
        continue;
      }
      size_t end = at + 3;
      while (end < h.size() && islower((unsigned char)h[end])) end++;
      inPage.insert("-" + h.substr(at + 3, end - at - 3));
    }
  }
  EXPECT_EQ(inUsage.size(), 11u) << testing::PrintToString(inUsage);
  EXPECT_EQ(inPage, inUsage);
  EXPECT_FALSE(inHelp.empty());
  EXPECT_EQ(longInPage, inHelp);
}
