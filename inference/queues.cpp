// Propagation queues: the four queues of pending work (literals to make true,
// binary clauses to resolve, new binary clauses and shortened n-ary clauses
// to check for hits), the pool of queued binary clauses, the operations that
// queue work in both forms, and the two loops that empty the queues.
// Invariant: between two runs of either loop all four queues are empty and
// no membership flag of upstack or clsToChk is set, even after a conflict.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/base.h"
#include "inference/inference.h"
#include "proof/proof.h"
#include "search/search.h"

UniqueSet *upstack;
UniqueSet *litbuf;
UniqueSet *clsToChk;
EqBufEntry *eqbuf;
bcls *pbclsalloc;
bcls *pbclstack;
int sizebclsstack;
ChkPair *pclschkstack;
int sizeclschkstack;
int capclschkstack;

// Both arrays come from the checked allocator; a size of 0 is a valid empty
// set (the allocator never hands out a null block).
UniqueSet::UniqueSet(int n) {
  assert(n >= 0);
  size = n;
  count = 0;
  items = (int *)allocOrPanic((uint64_t)n, sizeof(int), 28);
  in = (uint8_t *)callocOrPanic((uint64_t)n, sizeof(uint8_t), 28);
}

void UniqueSet::print() {
  printf("uniqueset: size=%d, [", count);
  for (int k = 0; k < count; k++) printf("%d,", items[k]);
  printf("]/[");
  for (int i = 0; i < size; i++)
    if (in[i]) printf("%d,", i);
  printf("]");
}

// Runs once, after THELITS exists and before the n-ary clauses are built, so
// NCLAUSES still counts every non-binary input clause: each clause number
// queued later lies below it.
void initResolver() {
  pbclsalloc = nullptr;
  pbclstack = nullptr;
  sizebclsstack = 0;
  sizeclschkstack = 0;
  clsToChk = new (std::nothrow) UniqueSet(NCLAUSES);
  litbuf = new (std::nothrow) UniqueSet(NLITS);
  upstack = new (std::nothrow) UniqueSet(NLITS);
  eqbuf =
      (EqBufEntry *)allocOrPanic((uint64_t)(NLITS / 2), sizeof(EqBufEntry), 24);
  if (!clsToChk || !litbuf || !upstack || !eqbuf)
    panic("Memory Allocation Failure #24\n");
  resetHitCopies();
  LEVEL = 0;
}

// The block being handed out: 20 * NLITS records, but never more than
// BCLSBLOCKCAP, reserved at once and entering the pool a batch at a time, so
// only records in use are ever touched (the block of a million variables was
// over a gigabyte, linked whole). The pool hands records out in the order
// blocks linked whole would.
static FreshBlock<bcls> bclsFresh;
static const uint64_t BCLSLINKBATCH = 4096, BCLSBLOCKCAP = 1u << 20;

// Refills the empty pool with the block's next batch, linked in array order
// (called when the pool is empty; a non-empty pool would be kept behind the
// batch).
void Makebclstore() {
  uint64_t size = (uint64_t)(NLITS > 0 ? NLITS : 1) * 20, n;
  if (size > BCLSBLOCKCAP) size = BCLSBLOCKCAP;
  bcls *batch = takeFreshBatch(&bclsFresh, size, BCLSLINKBATCH, 25, &n);
  for (uint64_t i = 0; i + 1 < n; i++) batch[i].next = &batch[i + 1];
  batch[n - 1].next = pbclsalloc;
  pbclsalloc = batch;
}

// A literal is queued with its reason already in its dagnode; its value
// changes only when unit propagation pops it. A complement already queued or
// already true is a conflict at once. The preprocessing form's reason is
// always &dagTrue.
template <bool Search> static inline void pushupstackBody(int l, DAG *reason) {
  assert(l >= 0 && l < NLITS && reason);
  Lit *L = &THELITS[l];
  if (PROOF && L->value != LIT_TRUE && !upstack->in[l])
    proofLemma(l, -1, reason);
  if (L->value == LIT_UNASSIGNED) {
    if (upstack->in[l ^ 1]) {
      // search form: the clash carries both reasons; preprocessing: none
      setContradiction(reason, Search ? THELITS[l ^ 1].dagnode : &dagTrue);
    } else if (!upstack->in[l]) {
      if constexpr (Search) pushUndo(UNDO_LIT_DAGNODE, L); // search: undo
      L->dagnode = reason;
      usAdd(upstack, l);
      // search form only: a derived literal starts a literal prune-back
      if constexpr (Search) {
        // not once a stop is requested: the run ends at the next level
        // test, and the walk of a large reason DAG is the longest step
        if (DOLPB && reason && reason->type == DAG_AND && !STOP_REQUESTED)
          literalPruneBack(l ^ 1, reason);
      }
    }
  } else if (L->value == LIT_FALSE) {
    // search form: the clash carries both reasons; preprocessing: none
    setContradiction(reason, Search ? THELITS[l ^ 1].dagnode : &dagTrue);
  }
}

void pushupstack(int l, DAG *reason) { pushupstackBody<true>(l, reason); }
void pushupstackNoUndo(int l) { pushupstackBody<false>(l, &dagTrue); }

// Before a clause is queued, the bit matrix settles the cheap cases: known
// (or the tautology), or resolving with a stored clause to a unit. (x v x)
// meets the stored tautology (-x v x) and queues x. The clause's own reason
// is always the left operand of andDAG; the preprocessing form combines none.
template <bool Search>
static inline void pushbclsstackBody(int a, int b, DAG *reason) {
  if (haveBclause(a, b)) return;
  proofFact(a, b, reason);
  if (THELITS[a].value == LIT_FALSE) {
    pushupstackUnitAs<Search>(b, Search ? andDAG(reason, THELITS[a ^ 1].dagnode)
                                        : &dagTrue);
  } else if (haveBclause(a ^ 1, b)) {
    pushupstackAs<Search>(b, Search ? andDAG(reason, findBclauseDAG(a ^ 1, b))
                                    : &dagTrue);
  } else if (THELITS[b].value == LIT_FALSE) {
    pushupstackUnitAs<Search>(a, Search ? andDAG(reason, THELITS[b ^ 1].dagnode)
                                        : &dagTrue);
  } else if (haveBclause(a, b ^ 1)) {
    pushupstackAs<Search>(a, Search ? andDAG(reason, findBclauseDAG(a, b ^ 1))
                                    : &dagTrue);
  } else {
    bcls *r = allocBcls();
    r->lit1 = a;
    r->lit2 = b;
    r->dag = reason;
    r->next = pbclstack;
    pbclstack = r;
    sizebclsstack++;
  }
}

void pushbclsstack(int a, int b, DAG *reason) {
  pushbclsstackBody<true>(a, b, reason);
}
void pushbclsstackNoUndo(int a, int b) {
  pushbclsstackBody<false>(a, b, &dagTrue);
}

// The array of pclschkstack, full: twice as large (1024 entries at first),
// its entries kept. The array is kept for good, across theories.
void growclschkstack() {
  uint64_t cap = capclschkstack ? 2 * (uint64_t)capclschkstack : 1024;
  if (cap > INT32_MAX) panic("Memory Allocation Failure #25\n");
  ChkPair *grown = (ChkPair *)allocOrPanic(cap, sizeof(ChkPair), 25);
  for (int k = 0; k < sizeclschkstack; k++) grown[k] = pclschkstack[k];
  free(pclschkstack);
  pclschkstack = grown;
  capclschkstack = (int)cap;
}

// Drops all pending work after a conflict: every queue empty, every bcls
// record back in the pool, both sizes 0, no membership flag left set.
void emptyStacks() {
  usClear(upstack);
  while (pbclstack) {
    bcls *r = pbclstack;
    pbclstack = r->next;
    sizebclsstack--;
    freeBcls(r);
  }
  sizeclschkstack = 0;
  usClear(clsToChk);
  assert(sizebclsstack == 0 && sizeclschkstack == 0);
}

// The loop of both forms. Pops work in fixed priority (literal, binary
// clause, new binary clause, n-ary clause) until the queues are empty or
// CONTRADICTION.flag is set. Post: the queues are empty, even after a
// conflict; the conflict and the undo records stay for the caller. The search
// form checks one clause per pass, so what a hit finds is propagated before
// the next clause is checked; the preprocessing form runs to a fixpoint with
// no undo and &dagTrue as every reason.
template <bool Search> static void propagateStacksBody() {
  while (!CONTRADICTION.flag && !STOP_REQUESTED) {
    if (upstack->count) {
      Lit *x = &THELITS[usPop(upstack)];
      assert(x->dagnode); // queued with its reason
      Lit *r = findEqRoot(x);
      if constexpr (Search) {
        // search form: a merged literal lends the representative its reason
        if (r != x && !r->dagnode) {
          pushUndo(UNDO_LIT_DAGNODE, r);
          r->dagnode = andDAG(x->dagnode, computeLitEqdagnode(x->index));
        }
        UnitProp(r->index);
      } else {
        r->dagnode = &dagTrue; // preprocessing: always &dagTrue
        UnitPropNoUndo(r->index);
      }
    } else if (pbclstack) {
      bcls *r = pbclstack;
      pbclstack = r->next;
      sizebclsstack--;
      Lit *A = findEqRoot(&THELITS[r->lit1]);
      Lit *B = findEqRoot(&THELITS[r->lit2]);
      DAG *d = &dagTrue; // preprocessing: no reasons to combine
      if constexpr (Search) {
        // search form: the clause's reason gains the equivalences' reasons
        d = r->dag;
        if (A->index != r->lit1) d = andDAG(d, computeLitEqdagnode(r->lit1));
        if (B->index != r->lit2) d = andDAG(d, computeLitEqdagnode(r->lit2));
      }
      // the clause over the representatives, when merges changed it, needs
      // no lemma: the equivalences' clauses propagate it both ways
      r->lit1 = A->index;
      r->lit2 = B->index;
      r->dag = d;
      if constexpr (Search)
        resolvebcls(r);
      else
        resolvebclsNoUndo(r);
    } else if (sizeclschkstack) {
      // preprocessing only: past NCLAUSES waiting clauses, check every clause
      // once instead
      if (!Search && sizeclschkstack > NCLAUSES) {
        for (int c = 0; c < NCLAUSES; c++)
          if (THECLAUSES[c].active) usAdd(clsToChk, c);
        sizeclschkstack = 0;
      } else {
        ChkPair r = pclschkstack[--sizeclschkstack];
        if constexpr (Search)
          checkClauseHits(r);
        else
          checkClauseHitsNoUndo(r);
      }
    } else if (clsToChk->count) {
      if constexpr (Search) // search form: one clause per pass
        findallhits(&THECLAUSES[usPop(clsToChk)]);
      else // preprocessing: all of clsToChk in one step, whatever is found
        while (clsToChk->count && !STOP_REQUESTED)
          findallhitsNoUndo(&THECLAUSES[usPop(clsToChk)]);
    } else {
      break;
    }
  }
  if (CONTRADICTION.flag || STOP_REQUESTED) emptyStacks();
  assert(noWorkQueued());
}

// Pre: a level marker is on the trail.
void propagateStacks() {
  assert(undoDepth() > 0);
  propagateStacksBody<true>();
}
void propagateStacksNoUndo() { propagateStacksBody<false>(); }
