// checkproof: checks a DRAT refutation of a CNF file forward, with its own
// reader and propagation, sharing nothing with the solver. Each added lemma
// must be RUP (unit propagation on the current clauses and the lemma's
// negation conflicts) or else RAT on its first literal (every resolvent with a
// clause holding that literal's complement is RUP); a `d` step removes one
// copy of a matching clause, literal order ignored. The proof is accepted only
// once it adds the empty clause, or at once when the formula's own unit
// propagation conflicts.
//
// Deletions of unit clauses, and of clauses that are the reason of a literal
// the current clauses force by themselves, are ignored (and counted), as the
// competition checkers do: the forced literals then stay implied by the
// clause set, so they never have to be recomputed after a deletion. Ignoring
// a deletion only keeps a clause the proof meant to drop; it can turn a RAT
// step that needed the deletion into a rejected one, never make a wrong
// lemma pass.
//
// Invariants between steps: every forced literal is on the trail with its
// reason and fully propagated (no conflict, or `refuted` is set), and every
// clause of two or more literals is watched by its first two literals (a
// binary clause keeps its order; either literal may be the forced one).
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

static const char *kUsage =
    "usage: checkproof [--format=auto|text|binary] FILE.cnf PROOF\n"
    "  Checks the DRAT proof PROOF (- for standard input) of FILE.cnf:\n"
    "  each lemma by RUP, else RAT on its first literal; deletions of unit\n"
    "  and reason clauses are ignored. The format is told from the first\n"
    "  bytes unless given. Prints s VERIFIED (exit 0) or s NOT VERIFIED with\n"
    "  the first failing lemma (exit 1); usage and read errors exit 2.\n";

// Literals: 2 * v for v, 2 * v + 1 for -v, so the complement is lit ^ 1.
// Variables stay below 2^30, so a literal and every per-literal index fit
// in 32 bits.
static const uint64_t kMaxVar = (1u << 30) - 1;
static const uint32_t kNoRef = UINT32_MAX;

// Clause arena: each clause is kHeader words then its literals, addressed by
// the offset of its header (a ref). Refs are never reused, so a deleted
// clause stays readable where a list still names it.
enum { HDR_SIZE, HDR_FLAGS, HDR_NEXT, HDR_HASH, kHeader };
enum { FLAG_DEAD = 1 };
static std::vector<uint32_t> arena;

// Deletion lookup: clauses chained by an order-free hash of their literals.
static std::vector<uint32_t> buckets; // heads of the chains; a power of two
static uint64_t liveClauses;

// Assignment: val[lit] is 1 (true), -1 (false) or 0; reason[v] is the clause
// that forced v, or kNoRef for an assumption of the check under way.
static std::vector<int8_t> val;
static std::vector<uint32_t> reason;
static std::vector<uint32_t> trail; // reserved to the variable count
static size_t qhead;                // trail[qhead..] still to propagate

struct Watch {
  uint32_t ref;
  uint32_t blocker; // another literal of the clause; true means satisfied
};
// Set in the blocker of a binary clause's watches: the blocker is then the
// other literal, so propagation needs no visit to the arena.
static const uint32_t kBinaryWatch = 1u << 31;
static std::vector<std::vector<Watch>> watches; // clauses watching each lit

// Clauses holding each literal, built the first time a RAT check needs them;
// deleted clauses are dropped from a list when it is next scanned.
static std::vector<std::vector<uint32_t>> occs;
static bool haveOccs;

// Per-literal marks for removing duplicate literals and matching deletions.
static std::vector<uint32_t> stamp;
static uint32_t stampNow;

static uint64_t maxVar; // variables 1..maxVar have room
static bool refuted;    // the clauses propagate to a conflict by themselves
static uint64_t lemmas, ratLemmas, deletions, ignoredDeletions, absentDeletions;

[[noreturn]] static void readError(const char *fmt, ...)
    __attribute__((format(printf, 1, 2)));
static void readError(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "checkproof: ");
  vfprintf(stderr, fmt, ap);
  fprintf(stderr, "\n");
  va_end(ap);
  exit(2);
}

// ------------------------------------------------------------ variables

// Makes room for variables up to v; the first use of a variable beyond the
// header (an extension variable of the proof) lands here.
static void growVars(uint64_t v) {
  if (v <= maxVar && !val.empty()) return;
  uint64_t want = maxVar * 2 > v ? maxVar * 2 : v;
  if (want > kMaxVar) want = kMaxVar;
  size_t lits = (size_t)(2 * (want + 1));
  val.resize(lits, 0);
  stamp.resize(lits, 0);
  watches.resize(lits);
  if (haveOccs) occs.resize(lits);
  reason.resize((size_t)want + 1, kNoRef);
  trail.reserve((size_t)want + 1);
  maxVar = want;
}

static void nextStamp() {
  if (++stampNow == 0) {
    std::fill(stamp.begin(), stamp.end(), 0);
    stampNow = 1;
  }
}

// ------------------------------------------------------------ propagation

static void assign(uint32_t lit, uint32_t ref) {
  val[lit] = 1;
  val[lit ^ 1] = -1;
  reason[lit >> 1] = ref;
  trail.push_back(lit);
}

static void backtrack(size_t mark) {
  for (size_t i = mark; i < trail.size(); i++) {
    val[trail[i]] = 0;
    val[trail[i] ^ 1] = 0;
  }
  trail.resize(mark);
  qhead = mark;
}

// Propagates trail[qhead..]; false on a conflict. Each watch list visited is
// compacted in place; a clause whose first watch is false has its second
// watch true, forced or not yet visited.
static bool propagate() {
  while (qhead < trail.size()) {
    uint32_t falseLit = trail[qhead++] ^ 1;
    std::vector<Watch> &ws = watches[falseLit];
    size_t i = 0, j = 0, n = ws.size();
    while (i < n) {
      Watch w = ws[i++];
      uint32_t other = w.blocker & ~kBinaryWatch;
      if (val[other] > 0) {
        ws[j++] = w;
        continue;
      }
      if (w.blocker & kBinaryWatch) {
        ws[j++] = w;
        if (val[other] < 0) {
          while (i < n) ws[j++] = ws[i++];
          ws.resize(j);
          return false;
        }
        assign(other, w.ref);
        continue;
      }
      uint32_t *c = &arena[w.ref + kHeader];
      uint32_t size = arena[w.ref + HDR_SIZE];
      if (c[0] == falseLit) {
        c[0] = c[1];
        c[1] = falseLit;
      }
      uint32_t first = c[0];
      if (first != w.blocker && val[first] > 0) {
        ws[j++] = Watch{w.ref, first};
        continue;
      }
      bool moved = false;
      for (uint32_t k = 2; k < size; k++) {
        if (val[c[k]] >= 0) {
          c[1] = c[k];
          c[k] = falseLit;
          watches[c[1]].push_back(Watch{w.ref, first});
          moved = true;
          break;
        }
      }
      if (moved) continue;
      ws[j++] = Watch{w.ref, first};
      if (val[first] < 0) {
        while (i < n) ws[j++] = ws[i++];
        ws.resize(j);
        return false;
      }
      assign(first, w.ref);
    }
    ws.resize(j);
  }
  return true;
}

// Assumes the complement of each literal but skip; false when one is already
// true, so the negation conflicts before any propagation.
static bool assumeNegation(const uint32_t *c, uint32_t n, uint32_t skip) {
  for (uint32_t i = 0; i < n; i++) {
    uint32_t lit = c[i];
    if (lit == skip || val[lit] < 0) continue;
    if (val[lit] > 0) return false;
    assign(lit ^ 1, kNoRef);
  }
  return true;
}

// ------------------------------------------------------------ clause store

static uint32_t clauseHash(const uint32_t *c, uint32_t n) {
  uint64_t h = n * 0x9e3779b97f4a7c15ull;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t x = c[i] * 0xbf58476d1ce4e5b9ull;
    h += x ^ (x >> 31);
  }
  return (uint32_t)(h ^ (h >> 32));
}

static void linkClause(uint32_t ref) {
  uint32_t &head = buckets[arena[ref + HDR_HASH] & (buckets.size() - 1)];
  arena[ref + HDR_NEXT] = head;
  head = ref;
}

static void growBuckets() {
  buckets.assign(buckets.empty() ? 1024 : buckets.size() * 2, kNoRef);
  for (uint64_t r = 0; r < arena.size(); r += kHeader + arena[r + HDR_SIZE])
    if (!(arena[r + HDR_FLAGS] & FLAG_DEAD)) linkClause((uint32_t)r);
}

static void buildOccs() {
  occs.assign(2 * (maxVar + 1), {});
  for (uint64_t r = 0; r < arena.size(); r += kHeader + arena[r + HDR_SIZE]) {
    if (arena[r + HDR_FLAGS] & FLAG_DEAD) continue;
    for (uint32_t k = 0; k < arena[r + HDR_SIZE]; k++)
      occs[arena[r + kHeader + k]].push_back((uint32_t)r);
  }
  haveOccs = true;
}

// Watches a new clause under the forced literals: the literals not false
// come first, so the first two watches hold the invariant; a clause left
// with one such literal forces it, one with none refutes the clause set.
static void attachClause(uint32_t ref) {
  if (refuted) return;
  uint32_t *c = &arena[ref + kHeader];
  uint32_t n = arena[ref + HDR_SIZE], open = 0;
  for (uint32_t i = 0; i < n; i++)
    if (val[c[i]] >= 0) std::swap(c[i], c[open++]);
  if (open == 0) {
    refuted = true;
    return;
  }
  if (n >= 2) {
    uint32_t flag = n == 2 ? kBinaryWatch : 0;
    watches[c[0]].push_back(Watch{ref, c[1] | flag});
    watches[c[1]].push_back(Watch{ref, c[0] | flag});
  }
  if (open == 1 && val[c[0]] == 0) {
    assign(c[0], ref);
    if (!propagate()) refuted = true;
  }
}

// Adds a clause without duplicate literals and watches it.
static void addClause(const uint32_t *c, uint32_t n) {
  uint64_t need = (uint64_t)arena.size() + kHeader + n;
  if (need >= kNoRef)
    readError("the clauses need more than 2^32 words of memory");
  uint32_t ref = (uint32_t)arena.size();
  arena.push_back(n);
  arena.push_back(0);
  arena.push_back(kNoRef);
  arena.push_back(clauseHash(c, n));
  arena.insert(arena.end(), c, c + n);
  if (++liveClauses > buckets.size())
    growBuckets();
  else
    linkClause(ref);
  if (haveOccs)
    for (uint32_t i = 0; i < n; i++) occs[c[i]].push_back(ref);
  attachClause(ref);
}

static void unwatch(uint32_t lit, uint32_t ref) {
  std::vector<Watch> &ws = watches[lit];
  for (size_t i = 0; i < ws.size(); i++)
    if (ws[i].ref == ref) {
      ws[i] = ws.back();
      ws.pop_back();
      return;
    }
}

// Removes one live copy of the clause c (no duplicate literals), unless it is
// a unit clause or the reason of a forced literal.
static void deleteClause(const uint32_t *c, uint32_t n) {
  deletions++;
  if (n == 1) {
    ignoredDeletions++;
    return;
  }
  nextStamp();
  for (uint32_t i = 0; i < n; i++) stamp[c[i]] = stampNow;
  uint32_t h = clauseHash(c, n);
  uint32_t *link = &buckets[h & (buckets.size() - 1)];
  for (uint32_t r = *link; r != kNoRef;
       link = &arena[r + HDR_NEXT], r = *link) {
    if (arena[r + HDR_HASH] != h || arena[r + HDR_SIZE] != n) continue;
    const uint32_t *d = &arena[r + kHeader];
    uint32_t k = 0;
    while (k < n && stamp[d[k]] == stampNow) k++;
    if (k < n) continue;
    // A long clause forces its first literal; a binary one either.
    for (uint32_t k = 0; k < n && k < 2; k++)
      if (val[d[k]] > 0 && reason[d[k] >> 1] == r) {
        ignoredDeletions++;
        return;
      }
    *link = arena[r + HDR_NEXT];
    arena[r + HDR_FLAGS] |= FLAG_DEAD;
    liveClauses--;
    if (n >= 2) {
      unwatch(d[0], r);
      unwatch(d[1], r);
    }
    return;
  }
  absentDeletions++;
}

// ------------------------------------------------------------ checking

// True when the lemma c is RUP, or RAT on c[0]; the trail is as before.
static bool checkLemma(const uint32_t *c, uint32_t n) {
  size_t mark = trail.size();
  if (!assumeNegation(c, n, UINT32_MAX) || !propagate()) {
    backtrack(mark);
    return true;
  }
  if (n == 0) {
    backtrack(mark);
    return false;
  }
  // RAT: with the lemma's negation still assumed, each clause holding the
  // complement of the pivot must conflict once its other literals are false.
  uint32_t pivot = c[0];
  if (!haveOccs) buildOccs();
  std::vector<uint32_t> &cands = occs[pivot ^ 1];
  size_t j = 0;
  for (size_t i = 0; i < cands.size(); i++)
    if (!(arena[cands[i] + HDR_FLAGS] & FLAG_DEAD)) cands[j++] = cands[i];
  cands.resize(j);
  bool ok = true;
  for (size_t i = 0; i < cands.size() && ok; i++) {
    uint32_t r = cands[i];
    size_t inner = trail.size();
    ok = !assumeNegation(&arena[r + kHeader], arena[r + HDR_SIZE], pivot ^ 1) ||
         !propagate();
    backtrack(inner);
  }
  backtrack(mark);
  if (ok) ratLemmas++;
  return ok;
}

// ------------------------------------------------------------ input

struct Buffer {
  std::vector<char> bytes;
  size_t pos = 0;
  uint64_t line = 1;
  bool atEnd() const { return pos >= bytes.size(); }
  int peek() const { return atEnd() ? -1 : (unsigned char)bytes[pos]; }
};

static void readAll(const char *path, Buffer *buf) {
  bool useStdin = strcmp(path, "-") == 0;
  FILE *f = useStdin ? stdin : fopen(path, "rb");
  if (!f) readError("cannot open %s: %s", path, strerror(errno));
  char chunk[1 << 16];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    buf->bytes.insert(buf->bytes.end(), chunk, chunk + n);
  bool bad = ferror(f);
  if (!useStdin) fclose(f);
  if (bad) readError("cannot read %s", path);
}

static bool isSpace(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
         ch == '\f';
}

static void skipLine(Buffer *b) {
  while (!b->atEnd() && b->bytes[b->pos] != '\n') b->pos++;
}

// Skips blanks, counting lines; true when a line end was passed.
static bool skipSpace(Buffer *b) {
  bool newline = false;
  while (!b->atEnd() && isSpace(b->peek())) {
    if (b->bytes[b->pos] == '\n') {
      b->line++;
      newline = true;
    }
    b->pos++;
  }
  return newline;
}

// A decimal integer ended by a blank or the end of the text; false if the
// word is not one. Magnitudes beyond kMaxVar are refused by the callers.
static const uint64_t kSaturate = 1000000000000000000ull;

static bool readInt(Buffer *b, int64_t *out) {
  bool neg = false;
  if (b->peek() == '-') {
    neg = true;
    b->pos++;
  }
  if (b->peek() < '0' || b->peek() > '9') return false;
  uint64_t x = 0;
  while (b->peek() >= '0' && b->peek() <= '9') {
    x = x * 10 + (uint64_t)(b->peek() - '0');
    if (x > kSaturate) x = kSaturate; // too large either way; no overflow
    b->pos++;
  }
  if (!b->atEnd() && !isSpace(b->peek())) return false;
  *out = neg ? -(int64_t)x : (int64_t)x;
  return true;
}

static uint32_t toLit(int64_t d) {
  uint64_t v = d < 0 ? (uint64_t)-d : (uint64_t)d;
  growVars(v);
  return (uint32_t)(2 * v + (d < 0 ? 1 : 0));
}

// The lemma or deletion being read: its literals as written and without
// duplicates (first occurrences kept, so the pivot stays first).
static std::vector<int64_t> written;
static std::vector<uint32_t> step;

static void dedupStep() {
  step.clear();
  nextStamp();
  for (int64_t d : written) {
    uint32_t lit = toLit(d);
    if (stamp[lit] == stampNow) continue;
    stamp[lit] = stampNow;
    step.push_back(lit);
  }
}

// DIMACS: comment lines, one "p cnf V C" line before the clauses, clauses
// ended by 0 and free to span lines, and an optional "%" line after which
// nothing is read. A last clause without its 0 still counts.
static uint64_t headerVars, headerClauses, inputClauses;

static void readCnf(const char *path) {
  Buffer b;
  readAll(path, &b);
  bool seenHeader = false, lineStart = true;
  written.clear();
  while (true) {
    if (skipSpace(&b)) lineStart = true;
    if (b.atEnd()) break;
    int ch = b.peek();
    if (lineStart && ch == 'c') {
      skipLine(&b);
      continue;
    }
    if (lineStart && ch == '%') break;
    if (lineStart && ch == 'p') {
      uint64_t at = b.line;
      if (seenHeader)
        readError("%s:%llu: second p line", path, (unsigned long long)at);
      b.pos++;
      skipSpace(&b);
      bool ok =
          b.pos + 3 <= b.bytes.size() && memcmp(&b.bytes[b.pos], "cnf", 3) == 0;
      int64_t v = -1, c = -1;
      if (ok) {
        b.pos += 3;
        ok = !b.atEnd() && isSpace(b.peek());
        ok = ok && !skipSpace(&b) && readInt(&b, &v);
        ok = ok && !skipSpace(&b) && readInt(&b, &c);
      }
      if (!ok || v < 0 || c < 0 || (uint64_t)v > kMaxVar)
        readError("%s:%llu: bad p line", path, (unsigned long long)at);
      headerVars = (uint64_t)v;
      headerClauses = (uint64_t)c;
      growVars(headerVars);
      seenHeader = true;
      lineStart = false;
      continue;
    }
    lineStart = false;
    if (!seenHeader)
      readError("%s:%llu: clause before the p line", path,
                (unsigned long long)b.line);
    int64_t d;
    size_t wordAt = b.pos;
    if (!readInt(&b, &d)) {
      size_t e = wordAt;
      while (e < b.bytes.size() && !isSpace((unsigned char)b.bytes[e])) e++;
      readError("%s:%llu: not a literal: %.*s", path,
                (unsigned long long)b.line, (int)(e - wordAt),
                &b.bytes[wordAt]);
    }
    if (d == 0) {
      dedupStep();
      addClause(step.data(), (uint32_t)step.size());
      inputClauses++;
      written.clear();
      continue;
    }
    if ((uint64_t)(d < 0 ? -d : d) > headerVars)
      readError("%s:%llu: literal %lld outside 1..%llu", path,
                (unsigned long long)b.line, (long long)d,
                (unsigned long long)headerVars);
    written.push_back(d);
  }
  if (!seenHeader) readError("%s: no p line", path);
  if (!written.empty()) {
    dedupStep();
    addClause(step.data(), (uint32_t)step.size());
    inputClauses++;
  }
}

// The proof, read one step at a time into `written`.
enum StepKind { STEP_END, STEP_ADD, STEP_DELETE };
static Buffer proof;
static bool binaryProof;
static const char *proofPath;
static uint64_t stepLine; // text: the line where the step begins
static size_t stepOffset; // binary: the offset of its 'a' or 'd'

static StepKind readTextStep() {
  written.clear();
  while (true) {
    skipSpace(&proof);
    if (proof.atEnd()) return STEP_END;
    if (proof.peek() != 'c') break;
    skipLine(&proof);
  }
  stepLine = proof.line;
  StepKind kind = STEP_ADD;
  if (proof.peek() == 'd') {
    proof.pos++;
    if (!proof.atEnd() && !isSpace(proof.peek()))
      readError("%s:%llu: bad deletion step", proofPath,
                (unsigned long long)proof.line);
    kind = STEP_DELETE;
  }
  while (true) {
    skipSpace(&proof);
    if (proof.atEnd())
      readError("%s:%llu: the proof ends inside a step", proofPath,
                (unsigned long long)stepLine);
    int64_t d;
    size_t wordAt = proof.pos;
    if (!readInt(&proof, &d)) {
      size_t e = wordAt;
      while (e < proof.bytes.size() && !isSpace((unsigned char)proof.bytes[e]))
        e++;
      readError("%s:%llu: not a literal: %.*s", proofPath,
                (unsigned long long)proof.line, (int)(e - wordAt),
                &proof.bytes[wordAt]);
    }
    if (d == 0) return kind;
    if ((uint64_t)(d < 0 ? -d : d) > kMaxVar)
      readError("%s:%llu: variable beyond %llu", proofPath,
                (unsigned long long)proof.line, (unsigned long long)kMaxVar);
    written.push_back(d);
  }
}

// Binary steps: 'a' or 'd', then each literal as 2 * v (+1 when negative) in
// little-endian groups of 7 bits, the high bit set on all but the last, then
// a 0.
static StepKind readBinaryStep() {
  written.clear();
  if (proof.atEnd()) return STEP_END;
  stepOffset = proof.pos;
  int ch = proof.bytes[proof.pos++];
  if (ch != 'a' && ch != 'd')
    readError("%s: byte %zu (0x%02x) starts no step", proofPath, stepOffset,
              (unsigned)(unsigned char)ch);
  while (true) {
    uint64_t x = 0;
    for (int shift = 0;; shift += 7) {
      if (proof.atEnd())
        readError("%s: the proof ends inside the step at byte %zu", proofPath,
                  stepOffset);
      if (shift > 28)
        readError("%s: literal too long in the step at byte %zu", proofPath,
                  stepOffset);
      unsigned byte = (unsigned char)proof.bytes[proof.pos++];
      x |= (uint64_t)(byte & 0x7f) << shift;
      if (!(byte & 0x80)) break;
    }
    if (x == 0) return ch == 'a' ? STEP_ADD : STEP_DELETE;
    if (x == 1 || (x >> 1) > kMaxVar)
      readError("%s: bad literal %llu in the step at byte %zu", proofPath,
                (unsigned long long)x, stepOffset);
    written.push_back(x & 1 ? -(int64_t)(x >> 1) : (int64_t)(x >> 1));
  }
}

// Binary unless the first bytes could begin a text proof: text holds digits,
// '-', blanks, 'd' steps and 'c' comments, so an 'a' step or a byte outside
// printable text within the first ten tells a binary proof.
static bool looksBinary(const Buffer &b) {
  size_t n = b.bytes.size() < 10 ? b.bytes.size() : 10;
  if (n > 0 && b.bytes[0] == 'a') return true;
  for (size_t i = 0; i < n; i++) {
    unsigned ch = (unsigned char)b.bytes[i];
    if (!isSpace((int)ch) && (ch < 0x20 || ch > 0x7e)) return true;
  }
  return false;
}

static std::string stepText() {
  std::string s;
  for (int64_t d : written) s += std::to_string(d) + " ";
  return s + "0";
}

static std::string stepPlace() {
  if (binaryProof) return "byte " + std::to_string(stepOffset);
  return "line " + std::to_string(stepLine);
}

static void printCounts() {
  printf("c %llu lemmas checked, %llu of them by RAT; %llu deletions, %llu "
         "ignored (unit or reason clauses), %llu of absent clauses\n",
         (unsigned long long)lemmas, (unsigned long long)ratLemmas,
         (unsigned long long)deletions, (unsigned long long)ignoredDeletions,
         (unsigned long long)absentDeletions);
}

static int verified(const char *how) {
  printf("c %s\n", how);
  printCounts();
  printf("s VERIFIED\n");
  return 0;
}

static int notVerified(const std::string &why) {
  printf("c %s\n", why.c_str());
  printCounts();
  printf("s NOT VERIFIED\n");
  return 1;
}

static int run(const char *cnfPath, int format) {
  growVars(0);
  growBuckets();
  readCnf(cnfPath);
  readAll(proofPath, &proof);
  binaryProof = format == 0 ? looksBinary(proof) : format == 2;
  printf("c %llu variables, %llu clauses; %s proof\n",
         (unsigned long long)headerVars, (unsigned long long)inputClauses,
         binaryProof ? "binary" : "text");
  if (refuted) return verified("the formula's own unit propagation conflicts");
  uint64_t conflictLemma = 0; // the lemma after which the clauses conflict
  while (true) {
    StepKind kind = binaryProof ? readBinaryStep() : readTextStep();
    if (kind == STEP_END) break;
    dedupStep();
    if (kind == STEP_DELETE) {
      if (!refuted) deleteClause(step.data(), (uint32_t)step.size());
      continue;
    }
    lemmas++;
    if (refuted) {
      if (step.empty()) return verified("the empty clause is derived");
      continue;
    }
    if (!checkLemma(step.data(), (uint32_t)step.size())) {
      std::string what = step.empty() ? ", the empty clause, does not follow "
                                        "by unit propagation"
                                      : " is neither RUP nor RAT on its first "
                                        "literal";
      return notVerified("lemma " + std::to_string(lemmas) + " (" +
                         stepPlace() + ")" + what + ": " + stepText());
    }
    if (step.empty()) return verified("the empty clause is derived");
    addClause(step.data(), (uint32_t)step.size());
    if (refuted) conflictLemma = lemmas;
  }
  if (refuted)
    return notVerified("the proof ends without the empty clause (its "
                       "clauses conflict from lemma " +
                       std::to_string(conflictLemma) + " on)");
  return notVerified("the proof ends without the empty clause");
}

int main(int argc, char **argv) {
  int format = 0; // 0: told from the bytes, 1: text, 2: binary
  std::vector<const char *> files;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strncmp(a, "--format=", 9) == 0) {
      const char *f = a + 9;
      if (strcmp(f, "auto") == 0)
        format = 0;
      else if (strcmp(f, "text") == 0)
        format = 1;
      else if (strcmp(f, "binary") == 0)
        format = 2;
      else {
        fprintf(stderr, "checkproof: unknown format %s\n%s", f, kUsage);
        return 2;
      }
      continue;
    }
    if (a[0] == '-' && a[1] != 0) {
      fprintf(stderr, "checkproof: unknown option %s\n%s", a, kUsage);
      return 2;
    }
    files.push_back(a);
  }
  if (files.size() != 2) {
    fputs(kUsage, stderr);
    return 2;
  }
  proofPath = files[1];
  try {
    return run(files[0], format);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "checkproof: out of memory\n");
    return 2;
  }
}
