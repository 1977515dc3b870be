// A C++ program linked with the installed static libtarvik that has types
// of its own with the names of the engine's (Frame, Range) and instances of
// the same templates over them: the two must not take each other's place.
// Solves the pigeon-hole problem of 7 pigeons in 6 holes between uses of
// its own frames; prints the answer and whether its frames are intact, and
// exits 0 only when the answer is 20 and they are.
#include <tarvik/ipasir.h>

#include <cstdio>
#include <vector>

struct Frame {
  int depth;
};
struct Range {
  char first, last;
};

int main() {
  std::vector<Frame> frames;
  std::vector<Range> ranges;
  for (int k = 0; k < 100; k++) {
    frames.push_back(Frame{k});
    frames.emplace_back(Frame{-k});
    ranges.push_back(Range{(char)k, (char)(k + 1)});
  }
  void *solver = ipasir_init();
  const int pigeons = 7, holes = 6;
  for (int p = 0; p < pigeons; p++) {
    for (int h = 0; h < holes; h++) ipasir_add(solver, p * holes + h + 1);
    ipasir_add(solver, 0);
  }
  for (int h = 0; h < holes; h++)
    for (int p = 0; p < pigeons; p++)
      for (int q = p + 1; q < pigeons; q++) {
        ipasir_add(solver, -(p * holes + h + 1));
        ipasir_add(solver, -(q * holes + h + 1));
        ipasir_add(solver, 0);
      }
  int answer = ipasir_solve(solver);
  ipasir_release(solver);
  frames.emplace_back(Frame{100});
  bool intact = frames.size() == 201 && frames.back().depth == 100;
  for (int k = 0; k < 100; k++)
    intact = intact && frames[2 * k].depth == k &&
             frames[2 * k + 1].depth == -k && ranges[k].first == (char)k &&
             ranges[k].last == (char)(k + 1);
  printf("%d, own frames %s\n", answer, intact ? "intact" : "changed");
  return answer == 20 && intact ? 0 : 1;
}
