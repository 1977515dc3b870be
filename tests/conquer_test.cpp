// Conquering an iCNF problem's cubes in one process with the lookahead
// engine (tarvik --engine=lookahead file.icnf): worker threads take cube
// after cube from one queue, so a slow cube holds no other; the first
// satisfiable cube stops every worker, here or in another process sharing
// the queue folder (--cube-queue=DIR); every cube is answered once, and the
// answer is UNSAT only when every cube of the queue was refuted.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/child_run.h"
#include "support/support.h"

namespace {

// The cubes of the problem at path, as the lookahead cuber writes them to
// dir/cubes.icnf (depth D); the cuber's exit status (0: cubed).
int cube(const std::string &path, const std::string &dir, int depth) {
  return runTarvik({"--engine=lookahead", "--no-timetable",
                    "--cube-depth=" + std::to_string(depth),
                    "--cubes=" + dir + "/cubes.icnf", path},
                   dir)
      .status;
}

RunResult conquer(const std::vector<std::string> &args,
                  const std::string &dir) {
  std::vector<std::string> all = {"--engine=lookahead", "--no-timetable"};
  all.insert(all.end(), args.begin(), args.end());
  return runTarvik(all, dir);
}

TEST(Conquer, AnswersAsAReferenceSolverWithAnyThreads) {
  struct Problem {
    std::string name;
    Cnf cnf;
    int nvars;
  };
  Cnf php55 = pigeonHole(5, 5);
  std::vector<Problem> ps = {{"php 6/5", pigeonHole(6, 5), 30},
                             {"php 5/5", php55, 25}};
  for (uint64_t seed = 1; seed <= 4; seed++)
    ps.push_back({"3sat 120 s" + std::to_string(seed),
                  randomCnf(seed * 29, 120, 511, 3, 3), 120});
  int answered[2] = {0, 0};
  for (const Problem &p : ps) {
    SCOPED_TRACE(p.name);
    std::string path = writeTempFile(cnfToText(p.cnf, p.nvars));
    std::string dir = path.substr(0, path.rfind('/'));
    int expected = referenceAnswer(path);
    if (expected != 10 && expected != 20)
      expected = runTarvik({"--no-timetable", path}, dir).status;
    if (cube(path, dir, 4) != 0) continue; // decided while cubing
    for (const char *jobs : {"--jobs=1", "--jobs=3"}) {
      SCOPED_TRACE(jobs);
      RunResult r = conquer({jobs, "cubes.icnf"}, dir);
      ASSERT_EQ(r.status, expected) << r.out << r.err;
      if (r.status == 10) {
        EXPECT_TRUE(satisfies(p.cnf, parseModel(r.out))) << r.out;
      }
      answered[r.status == 10]++;
    }
  }
  EXPECT_GT(answered[0], 0);
  EXPECT_GT(answered[1], 0);
}

// Two processes on one queue folder: between them every cube is answered
// once; the one that ends last sees every cube refuted, and neither says
// UNSAT before that. A third one afterwards finds nothing left to claim
// and the queue all refuted.
TEST(Conquer, QueueSharedByTwoProcesses) {
  std::string path = writeTempFile(cnfToText(pigeonHole(7, 6), 42));
  std::string dir = path.substr(0, path.rfind('/'));
  ASSERT_EQ(cube(path, dir, 5), 0);
  int total = countOf(readFile(dir + "/cubes.icnf"), "\na ");
  ASSERT_GE(total, 8);
  RunResult runs[2];
  std::vector<std::thread> both;
  for (RunResult &r : runs)
    both.emplace_back([&r, &dir] {
      r = conquer({"--jobs=2", "--cube-queue=q", "cubes.icnf"}, dir);
    });
  for (std::thread &t : both) t.join();
  int unsat = 0;
  for (const RunResult &r : runs) {
    if (r.status == 20) {
      unsat++;
      EXPECT_NE(r.out.find("c Queue: every cube refuted."), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("c Queue: not every cube refuted yet."),
                std::string::npos)
          << r.out;
    }
  }
  EXPECT_GE(unsat, 1) << runs[0].out << runs[1].out;
  expectEachCubeRefutedOnce(dir + "/q", total);

  RunResult late = conquer({"--cube-queue=q", "cubes.icnf"}, dir);
  EXPECT_EQ(late.status, 20) << late.out;
  EXPECT_NE(late.out.find(" in the queue, 0 claimed here, "), std::string::npos)
      << late.out;
}

// What a queue folder already holds: a cube claimed by a process that never
// answered it is not refuted; a stop file (a model found elsewhere) stops
// a newcomer before its first claim; a queue of another problem, or a
// claim counter that is not one, is an error.
TEST(Conquer, QueueFolderStates) {
  std::string path = writeTempFile(cnfToText(pigeonHole(6, 5), 30));
  std::string dir = path.substr(0, path.rfind('/'));
  ASSERT_EQ(cube(path, dir, 3), 0);
  writeFile(dir + "/other.icnf", "p inccnf\n1 2 0\na 1 0\na -1 0\n");
  struct Case {
    const char *name, *file, *content, *icnf;
    int status;
    const char *says;
  };
  const Case cases[] = {
      {"two cubes claimed, never answered", "next", "2\n", "cubes.icnf", 0,
       "c Queue: not every cube refuted yet."},
      {"a model found elsewhere", "stop", "1\n", "cubes.icnf", 0,
       "c Stopped: another process found a satisfiable cube."},
      {"another problem's queue", nullptr, nullptr, "other.icnf", 1,
       "holds the cubes of another problem"},
      {"a claim counter of text", "next", "many\n", "cubes.icnf", 1,
       "the queue's next file holds 'many"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string q = makeTempDir() + "/q";
    // the last case's folder first serves the problem of cubes.icnf
    if (!c.file) {
      ASSERT_EQ(conquer({"--cube-queue=" + q, "cubes.icnf"}, dir).status, 20);
    } else {
      ASSERT_EQ(mkdir(q.c_str(), 0755), 0);
      writeFile(q + "/" + c.file, c.content);
    }
    RunResult r = conquer({"--cube-queue=" + q, c.icnf}, dir);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.out.find("s UNSATISFIABLE"), std::string::npos) << r.out;
  }
}

// A line end or another control byte in the problem's or the queue
// folder's name is written as %HH, as in the plain report: a name can
// never start a line of its own, such as an "s" line of another answer.
TEST(Conquer, NamesAreEscaped) {
  std::string dir = makeTempDir();
  const std::string name = "x\ns SATISFIABLE\nv 1 0\n.icnf";
  writeFile(dir + "/" + name, "p inccnf\n1 0\n-1 0\na 0\n");
  for (bool queue : {false, true}) {
    SCOPED_TRACE(queue ? "with a queue folder" : "in this process");
    std::vector<std::string> args = {name};
    if (queue) args.insert(args.begin(), "--cube-queue=q\ns SATISFIABLE");
    RunResult r = conquer(args, dir);
    EXPECT_EQ(r.status, 20) << r.out << r.err;
    EXPECT_TRUE(r.out.find("\nc x%0As SATISFIABLE%0Av 1 0%0A.icnf: ") !=
                std::string::npos)
        << r.out;
    if (queue) {
      EXPECT_TRUE(r.out.find(", queue q%0As SATISFIABLE.\n") !=
                  std::string::npos)
          << r.out;
    }
    std::vector<std::string> answers;
    for (const std::string &l : splitLines(r.out)) {
      EXPECT_TRUE(l.rfind("c ", 0) == 0 || l.rfind("s ", 0) == 0) << l;
      if (l.rfind("s ", 0) == 0) answers.push_back(l);
    }
    EXPECT_EQ(answers, std::vector<std::string>{"s UNSATISFIABLE"}) << r.out;
  }
}

// A pigeon-hole problem of 10 pigeons in 9 holes (a second or so of
// lookahead), each clause guarded by variable 91: the cube 91 is slow and
// refuted; the other cubes set -91 and are answered at once.
std::string guardedPigeons(const std::string &cubes) {
  Cnf php = pigeonHole(10, 9);
  std::string text = "p inccnf\n";
  for (const auto &clause : php) {
    for (int l : clause) text += std::to_string(l) + " ";
    text += "-91 0\n";
  }
  return text + cubes;
}

// The slow cube, claimed first, holds no other: while one worker is on it
// the other answers the quick ones, so the slow cube's line comes last.
TEST(Conquer, SlowCubeHoldsNoOther) {
  std::string cubes = "a 91 0\n", clauses;
  for (int i = 0; i < 20; i++) {
    // -91 and y: refuted by the clause (91 -y) alone
    std::string y = std::to_string(92 + i);
    clauses += "91 -" + y + " 0\n";
    cubes += "a -91 " + y + " 0\n";
  }
  std::string path = writeTempFile(guardedPigeons(clauses + cubes), "p.icnf");
  std::string dir = path.substr(0, path.rfind('/'));
  RunResult r = conquer({"--jobs=2", "--cube-queue=q", "p.icnf"}, dir);
  ASSERT_EQ(r.status, 20) << r.out << r.err;
  expectEachCubeRefutedOnce(dir + "/q", 21);
  std::vector<std::string> lines;
  DIR *d = opendir((dir + "/q").c_str());
  ASSERT_NE(d, nullptr);
  while (struct dirent *e = readdir(d))
    if (std::string(e->d_name).rfind("done.", 0) == 0)
      lines = splitLines(readFile(dir + "/q/" + e->d_name));
  closedir(d);
  ASSERT_EQ(lines.size(), 21u);
  std::string all;
  for (const auto &l : lines) all += l + "\n";
  EXPECT_EQ(lines.back(), "1 UNSAT") << all;
}

// The report's count of search nodes ("DPL called N times").
long nodes(const std::string &out) {
  size_t at = out.find("DPL called ");
  return at == std::string::npos ? -1 : atol(out.c_str() + at + 11);
}

// A satisfiable cube stops the worker on the slow cube, in this process or
// in another one on the same queue: the nodes searched stay far below the
// slow cube's own. One worker alone must finish the slow cube first.
TEST(Conquer, SatisfiableCubeStopsTheOthers) {
  std::string path =
      writeTempFile(guardedPigeons("a 91 0\na -91 0\n"), "p.icnf");
  std::string dir = path.substr(0, path.rfind('/'));
  writeFile(dir + "/slow.icnf", guardedPigeons("a 91 0\n"));
  RunResult slow = conquer({"slow.icnf"}, dir);
  ASSERT_EQ(slow.status, 20) << slow.out;
  long alone = nodes(slow.out);
  ASSERT_GT(alone, 1000) << slow.out;

  RunResult one = conquer({"--jobs=1", "p.icnf"}, dir);
  ASSERT_EQ(one.status, 10) << one.out;
  EXPECT_GE(nodes(one.out), alone) << one.out;

  RunResult threads = conquer({"--jobs=2", "p.icnf"}, dir);
  ASSERT_EQ(threads.status, 10) << threads.out;
  EXPECT_NE(threads.out.find("c Cube 2 of 2:"), std::string::npos);
  EXPECT_LT(nodes(threads.out), alone / 2) << threads.out;

  RunResult runs[2];
  std::vector<std::thread> both;
  for (RunResult &r : runs)
    both.emplace_back([&r, &dir] {
      r = conquer({"--cube-queue=q", "p.icnf"}, dir);
    });
  for (std::thread &t : both) t.join();
  int sat = runs[0].status == 10 ? 0 : 1;
  ASSERT_EQ(runs[sat].status, 10) << runs[0].out << runs[1].out;
  const RunResult &other = runs[1 - sat];
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_NE(other.out.find("c Stopped: another process found a satisfiable "
                           "cube."),
            std::string::npos)
      << other.out;
  EXPECT_LT(nodes(other.out), alone / 2) << other.out;
}

} // namespace
