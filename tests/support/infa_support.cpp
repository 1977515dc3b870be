// Test support for the propagation queues; see infa_support.h.
#include "support/infa_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "driver/driver.h"
#include "inference/inference.h"
#include "search/search.h"
#include "support/support.h"

// Runs test bodies in forked children and gives them a small search state to work on. searchTheory
// builds a theory and opens level 1 through enterSearchLevel, decisionNode supplies reasons, and
// bclsPoolSize and queuesEmpty look at the queues afterwards. A child signals failed expectations
// with exit status 3, because its test results are a copy the parent does not see.
void expectInChild(const std::string &label, const std::function<void()> &body,
                   std::string *childOut) {
  // The child inherits the failures recorded so far; only its own count.
  const testing::TestResult *res =
      testing::UnitTest::GetInstance()->current_test_info()->result();
  std::string out;
  int status = runInChild(
      [&] {
        int before = res->total_part_count();
        body();
        fflush(stdout);
        for (int i = before; i < res->total_part_count(); i++)
          if (res->GetTestPartResult(i).failed()) _exit(3);
      },
      &out);
  EXPECT_EQ(status, 0) << "case: " << label << "\n" << out;
  if (childOut) *childOut = out;
}

DAG *decisionNode(int l, int lev) {
  DAG *d = newDAGNode();
  d->type = 1;
  d->mark = 0;
  d->left.lit = l;
  d->right.level = lev;
  return d;
}

void enterSearchLevel(int lev) {
  LEVEL = lev;
  pushLevelMarker();
}

void searchTheory(const std::string &cnf) {
  buildTheory(cnf);
  DOLPB = 0;
  enterSearchLevel(1);
}

int bclsPoolSize() {
  int n = 0;
  for (bcls *r = pbclsalloc; r; r = r->next) n++;
  return n;
}

static bool noFlags(const UniqueSet *s) {
  // All size flags are scanned, not just those of the current items, so a flag left set after its
  // item has gone still shows.
  for (int i = 0; i < s->size; i++)
    if (s->in[i]) return false;
  return true;
}

bool queuesEmpty() {
  return upstack->count == 0 && noFlags(upstack) && clsToChk->count == 0 &&
         noFlags(clsToChk) && !pbclstack && sizebclsstack == 0 &&
         !pclschkstack && sizeclschkstack == 0;
}
