// DIMACS reader: one pass over the file into the input clauses of
// lenNclauses, grouped by length, duplicates and tautologies dropped, and the
// variables renumbered so that none is unused (orig_varnum maps them back).
// Bad input is reported with a message and a false result, never a panic;
// the input is closed on every path out of readProblem. A stop request ends
// the read at the next chunk of input, silently (the driver reports the
// time-out), unless a parse error was already found: that one stands.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "theory/theory.h"

int *orig_varnum;

// ------------------------------------------------------------ input layer
// Bytes come from a source through `fill` in large chunks; everything above
// this layer sees only peekByte/the cursor, so another kind of source needs
// only its own fill step.
struct CnfInput {
  void *source; // what fill reads from (unused by the open input)
  size_t (*fill)(void *source, unsigned char *dst, size_t cap, bool *failed);
  unsigned char *buf;
  size_t pos, end; // unread bytes are buf[pos .. end)
  bool atEnd;      // the source is exhausted
  bool failed;     // the source reported a read error
  bool newline;    // a line end was passed since the last number
  bool stopped;    // a stop request cut the text short
  int lastByte;    // the byte before buf[0] (the last of the chunk before)
};

static constexpr size_t kChunk = 1 << 20;
static unsigned char inputChunk[kChunk];

// The open input of driver/input.cpp: a plain file is read straight into
// the chunk, compressed data is decoded into it.
static size_t fillFromInput(void *, unsigned char *dst, size_t cap,
                            bool *failed) {
  return readInput(dst, cap, failed);
}

// Called only when the chunk is used up; false once nothing more comes. The
// stop flag is tested here, once per chunk, so that no input (4 GB of blanks
// decoded from a few kilobytes) keeps a stopped run reading; a stop request
// ends the text as its end would, with `stopped` set.
static bool refillInput(CnfInput *in) {
  if (in->atEnd) return false;
  if (in->end) in->lastByte = in->buf[in->end - 1];
  in->pos = 0;
  in->end = 0;
  if (STOP_REQUESTED)
    in->stopped = true;
  else
    in->end = in->fill(in->source, in->buf, kChunk, &in->failed);
  assert(in->end <= kChunk);
  if (in->failed && inputStopped()) in->stopped = true;
  if (in->end == 0) in->atEnd = true;
  return in->end != 0;
}

// Compressed data proves itself only at its end, where its check values
// follow it; so it is decoded to its end, past a '%' trailer or a parse
// error, and a corrupt or cut stream is never taken for a complete problem.
// The text after a '%' is still never read as the problem. A plain file is
// left unread after its '%'. A stop request ends the decoding early.
static void finishInput(CnfInput *in) {
  if (!inputCheckedAtEnd()) return;
  while (refillInput(in)) {
  }
}

// Corrupt compressed data can decode to text that does not parse before its
// decoder sees the damage (a check value at the end of a block or stream).
// So at a parse error the data is decoded to its end first; if it failed,
// its failure, not the parse error it caused, is reported by the caller.
// Plain input keeps its parse messages. Text that a stop request cut short
// counts as failed too (what looks wrong in it is only cut off; nothing is
// reported); a stop that comes while the data is decoded to check it leaves
// the parse error standing.
static bool compressedInputFailed(CnfInput *in) {
  if (in->stopped) return true;
  finishInput(in);
  in->stopped = false;
  return inputError()[0] != 0;
}

// A failed compressed input names its reason; a plain one keeps the short
// message. A stopped read says nothing.
static void reportReadError(CnfInput *in, const char *name) {
  if (in->stopped) return;
  if (inputError()[0])
    printf("Error reading input %s: %s!\n", name, inputError());
  else
    printf("Error reading input %s!\n", name);
}

static inline int peekByte(CnfInput *in) {
  assert(in->pos <= in->end);
  if (in->pos == in->end && !refillInput(in)) return EOF;
  return in->buf[in->pos];
}

// The blanks "%d" skips: space, \t \n \v \f \r.
static inline bool isBlank(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline int skipBlanks(CnfInput *in) {
  for (;;) {
    int c = peekByte(in);
    if (!isBlank(c)) return c;
    if (c == '\n') in->newline = true;
    in->pos++;
  }
}

// Skips the blanks of the current line only; returns the line end, EOF or
// the next non-blank byte, unconsumed.
static inline int skipLineBlanks(CnfInput *in) {
  for (;;) {
    int c = peekByte(in);
    if (c == '\n' || !isBlank(c)) return c;
    in->pos++;
  }
}

// Consumes the rest of the line, its line end included.
static void skipLine(CnfInput *in) {
  for (;;) {
    int c = peekByte(in);
    if (c == EOF) return;
    in->pos++;
    if (c == '\n') return;
  }
}

// The text of a token that a message names, cut to fit `text`.
static constexpr int kTokenText = 64;

// Appends the rest of the current non-blank run (or only its leading digits)
// to text, consuming all of it; a text longer than kTokenText ends in "...".
// A byte that is not printable (a NUL, binary data) is shown as \xHH, so the
// message always names what was found.
static void takeToken(CnfInput *in, char *text, int len, bool digitsOnly) {
  bool cut = false;
  for (int c = peekByte(in); c != EOF && !isBlank(c); c = peekByte(in)) {
    if (digitsOnly && (c < '0' || c > '9')) break;
    char piece[8];
    int n = 1;
    if (c >= 0x20 && c < 0x7F)
      piece[0] = (char)c;
    else
      n = snprintf(piece, sizeof piece, "\\x%02X", c);
    if (!cut && len + n <= kTokenText - 4) {
      memcpy(text + len, piece, n);
      len += n;
    } else if (!cut) {
      len += snprintf(text + len, 4, "...");
      cut = true;
    }
    in->pos++;
  }
  text[len] = 0;
}

// The tokens left on the current line, one space between them, into text
// (kTokenText bytes; a longer text is cut and ends in "..."); the line end
// is left unread.
static void takeRestOfLine(CnfInput *in, char *text) {
  const int room = kTokenText - 4;
  char word[kTokenText];
  int len = 0;
  bool cut = false;
  for (int c = skipLineBlanks(in); c != '\n' && c != EOF;
       c = skipLineBlanks(in)) {
    takeToken(in, word, 0, false);
    if (cut) continue;
    int n = (int)strlen(word);
    if (len > 0 && len < room) text[len++] = ' ';
    int fits = n < room - len ? n : room - len;
    memcpy(text + len, word, (size_t)fits);
    len += fits;
    if (fits < n) {
      memcpy(text + len, "...", 3);
      len += 3;
      cut = true;
    }
  }
  text[len] = 0;
}

enum ReadResult { NUM_OK, NUM_GLUED, NUM_BIG, NUM_NONE, NUM_END };

// Reads one integer as "%d" does: blanks, an optional sign, digits.
// NUM_OK: *value holds it. NUM_GLUED: its sign follows the last digit of
// the number before at once ("1-2"); the sign is put in text (length *len),
// the rest is left unread. NUM_BIG: it does not fit an int; text holds it as
// written (less leading zeros) and it is consumed. NUM_NONE: the next token
// is no integer; a sign already read is put in text (length *len), the rest
// is left unread. NUM_END: only blanks were left.
static inline ReadResult readInt(CnfInput *in, int *value, char *text,
                                 int *len) {
  int c = skipBlanks(in);
  if (c == EOF) return NUM_END;
  bool negative = false;
  *len = 0;
  if (c == '-' || c == '+') {
    // Only a number ends in a digit, so a digit right before the sign is
    // one. (Any byte after a number but a blank or a sign is refused as the
    // next token anyway; only the sign would start one.)
    int before = in->pos ? in->buf[in->pos - 1] : in->lastByte;
    bool glued = before >= '0' && before <= '9';
    negative = c == '-';
    in->pos++;
    c = peekByte(in);
    if (glued || c < '0' || c > '9') {
      text[0] = negative ? '-' : '+';
      *len = 1;
      return glued ? NUM_GLUED : NUM_NONE;
    }
  } else if (c < '0' || c > '9') {
    return NUM_NONE;
  }
  in->newline = false;
  long long v = 0;
  do {
    v = v * 10 + (c - '0');
    in->pos++;
    c = peekByte(in);
    if (v > (long long)INT_MAX + 1) {
      int n = snprintf(text, kTokenText, "%s%lld", negative ? "-" : "", v);
      takeToken(in, text, n, true);
      return NUM_BIG;
    }
  } while (c >= '0' && c <= '9');
  if (!negative && v > INT_MAX) {
    snprintf(text, kTokenText, "%lld", v);
    return NUM_BIG;
  }
  *value = (int)(negative ? -v : v);
  return NUM_OK;
}

// Tables indexed by variable (the renumbering's, the long clauses' literal
// marks) span the variables up to the highest one used, never the count the
// file declares. They are used only while that span is small beside the
// literals read (kFreeSpan, or four variables per literal), so that their
// memory follows the problem: numbers far above it (one clause on variable
// 1,073,741,823) are handled by sorting the literals instead.
static constexpr int64_t kFreeSpan = 1 << 20;
static int64_t litsRead; // literals read so far, duplicates included

static int64_t affordableSpan() {
  return std::max<int64_t>(kFreeSpan, 4 * litsRead);
}

// ------------------------------------------------------------ clause store
// Input clauses live for the whole run, so their records and literal arrays
// are cut from chunks. A run reads once; a later read (tests read many
// problems in one process) first gives back every chunk of the one before.
struct alignas(16) InputChunk {
  InputChunk *next;
};
static InputChunk *inputChunks;
static CLAUSELIST *clsChunk;
static long clsLeft, clsChunkSize;
static int *litChunk;
static long litLeft, litChunkSize;

static void *newChunk(uint64_t count, uint64_t size, int failno) {
  InputChunk *c = (InputChunk *)allocOrPanic(
      count * size + sizeof(InputChunk), 1, failno); // count < 2^32, size 24
  c->next = inputChunks;
  inputChunks = c;
  return c + 1;
}

static void releaseInputClauses() {
  while (inputChunks) {
    InputChunk *c = inputChunks;
    inputChunks = c->next;
    free(c);
  }
  clsLeft = litLeft = 0;
  litsRead = 0;
  clsChunkSize = 1024;
  litChunkSize = 4096;
  free(orig_varnum);
  orig_varnum = nullptr;
}

static CLAUSELIST *newInputClause() {
  if (clsLeft == 0) {
    if (clsChunkSize < (1 << 20)) clsChunkSize *= 2;
    clsChunk =
        (CLAUSELIST *)newChunk((uint64_t)clsChunkSize, sizeof(CLAUSELIST), 22);
    clsLeft = clsChunkSize;
  }
  clsLeft--;
  return clsChunk++;
}

static int *newLitArray(int len) {
  if (litLeft < len) {
    if (litChunkSize < (1 << 22)) litChunkSize *= 2;
    long size = len > litChunkSize ? len : litChunkSize;
    litChunk = (int *)newChunk((uint64_t)size, sizeof(int), 21);
    litLeft = size;
  }
  int *lits = litChunk;
  litChunk += len;
  litLeft -= len;
  return lits;
}

// Gives back the end of the array just cut (from `had` down to `keep` ints).
static void dropLitArrayTail(int had, int keep) {
  assert(keep >= 0 && keep <= had);
  litChunk -= had - keep;
  litLeft += had - keep;
}

// The clause being read, as literal indices in file order. It grows by
// doubling, so a clause of any length is read.
static int *litBuf;
static long litBufSize;

static void growLitBuf() {
  long size = litBufSize ? 2 * litBufSize : 1024;
  int *grown = (int *)allocOrPanic((uint64_t)size, sizeof(int), 21);
  if (litBufSize) memcpy(grown, litBuf, (size_t)litBufSize * sizeof(int));
  free(litBuf);
  litBuf = grown;
  litBufSize = size;
}

// Long clauses are deduplicated through a byte per literal index (set while
// the clause is copied, cleared after), short ones by scanning the copy.
static constexpr int kScanLimit = 32;
static uint8_t *litSeen;
static int litSeenVars; // variables litSeen covers (two bytes each)

// A long clause over variables beyond the affordable span: its literals,
// each with its position, sorted; duplicates and complements are then
// neighbours. Scratch space grows as litBuf does.
static uint64_t *sortedLits;
static uint8_t *keepLit;
static long sortedLitsSize;

static int copySortedClause(int n, int *dst) {
  if (n > sortedLitsSize) {
    free(sortedLits);
    free(keepLit);
    sortedLits = (uint64_t *)allocOrPanic((uint64_t)litBufSize, 8, 21);
    keepLit = (uint8_t *)allocOrPanic((uint64_t)litBufSize, 1, 21);
    sortedLitsSize = litBufSize;
  }
  for (int j = 0; j < n; j++)
    sortedLits[j] = (uint64_t)(uint32_t)litBuf[j] << 32 | (uint32_t)j;
  std::sort(sortedLits, sortedLits + n);
  memset(keepLit, 0, (size_t)n);
  int last = -1; // the literal of the group before
  for (int j = 0; j < n; j++) {
    int lit = (int)(sortedLits[j] >> 32);
    if (lit == last) continue; // a duplicate: its first position is kept
    if (last >= 0 && lit == (last ^ 1)) return -1;
    keepLit[(uint32_t)sortedLits[j]] = 1;
    last = lit;
  }
  int m = 0;
  for (int j = 0; j < n; j++)
    if (keepLit[j]) dst[m++] = litBuf[j];
  return m;
}

bool member(int key, const int *values, int count) {
  for (int i = 0; i < count; i++)
    if (values[i] == key) return true;
  return false;
}

// Copies litBuf[0..n) into dst without duplicates, in file order; returns the
// number kept, or -1 for a tautology.
static int copyClause(int n, int *dst) {
  int m = 0;
  if (n <= kScanLimit) {
    for (int j = 0; j < n; j++) {
      int lit = litBuf[j];
      if (member(lit ^ 1, dst, m)) return -1;
      if (!member(lit, dst, m)) dst[m++] = lit;
    }
    return m;
  }
  int top = 0; // the highest variable of the clause
  for (int j = 0; j < n; j++) top = std::max(top, litBuf[j] >> 1);
  if (top >= litSeenVars) { // all clear between clauses: nothing to copy
    int64_t limit = affordableSpan();
    if (top >= limit) return copySortedClause(n, dst);
    free(litSeen);
    litSeenVars = (int)std::max<int64_t>(
        top + 1, std::min<int64_t>({2 * (int64_t)litSeenVars, NVARS, limit}));
    litSeen = (uint8_t *)callocOrPanic(2 * (uint64_t)litSeenVars, 1, 21);
  }
  bool tautology = false;
  for (int j = 0; j < n && !tautology; j++) {
    int lit = litBuf[j];
    if (litSeen[lit ^ 1])
      tautology = true;
    else if (!litSeen[lit])
      litSeen[dst[m++] = lit] = 1;
  }
  for (int j = 0; j < m; j++) litSeen[dst[j]] = 0;
  return tautology ? -1 : m;
}

// ----------------------------------------------------------------- reader

// What stops a clause, as the reader's result.
enum ClauseEnd { CLAUSE_DONE, CLAUSE_EOF, CLAUSE_BAD };

// The token that begins with text[0 .. len) and runs to the next blank, as
// the reason the clause section is refused.
static ClauseEnd illegalToken(CnfInput *in, char *text, int len) {
  takeToken(in, text, len, false);
  if (compressedInputFailed(in)) return CLAUSE_BAD;
  printf("Read illegal token '%s' in file!\n", text);
  return CLAUSE_BAD;
}

// Reads the literals of one clause up to its 0 into litBuf (*n of them).
// A 'c' where a clause starts (after the 0 of the one before, on the same
// line or not) or at the start of a line begins a comment that runs to the
// end of its line; a '%' where a clause starts ends the input. *n > 0 with
// CLAUSE_EOF is a clause that the end of the input or a '%' cut off.
static ClauseEnd readClause(CnfInput *in, int *n) {
  char text[kTokenText];
  int len;
  int value;
  *n = 0;
  for (;;) {
    ReadResult r = readInt(in, &value, text, &len);
    if (r == NUM_GLUED) {
      // A number is a token of its own: "1-2" and "0-1" are no two
      // literals. The number before is this clause's last literal, or the
      // 0 that ended the clause before.
      char sign = text[0];
      int before = *n ? indexToDimacs(litBuf[*n - 1]) : 0;
      return illegalToken(in, text,
                          snprintf(text, kTokenText, "%d%c", before, sign));
    }
    if (r == NUM_OK) {
      if (value == 0 && *n == 0) {
        // The empty clause ends the read at once, so the byte after its 0 is
        // looked at here: "0x" is no empty clause.
        int c = peekByte(in);
        if (c != EOF && !isBlank(c) && c != 'c' && c != '%')
          return illegalToken(in, text, snprintf(text, kTokenText, "0"));
      }
      if (value == 0) return CLAUSE_DONE;
      long long var = value < 0 ? -(long long)value : value;
      if (var > NVARS) {
        if (compressedInputFailed(in)) return CLAUSE_BAD;
        printf("Read illegal literal %d in file, #vars = %d!\n", value, NVARS);
        return CLAUSE_BAD;
      }
      if (*n == litBufSize) growLitBuf();
      litBuf[(*n)++] = dimacsToIndex(value);
      continue;
    }
    if (r == NUM_END) return CLAUSE_EOF;
    if (r == NUM_BIG) {
      if (compressedInputFailed(in)) return CLAUSE_BAD;
      printf("Read illegal literal %s in file, #vars = %d!\n", text, NVARS);
      return CLAUSE_BAD;
    }
    int c = peekByte(in);
    if (len == 0 && c == 'c' && (in->newline || *n == 0)) {
      skipLine(in);
      continue;
    }
    if (len == 0 && c == '%') return CLAUSE_EOF;
    return illegalToken(in, text, len);
  }
}

// The format words of the parameter line that the reader takes. A format
// with a clause section of its own is added here and told apart where the
// clauses are read.
static const char *const kFormatWords[] = {"cnf"};

static bool knownFormat(const char *word) {
  for (const char *known : kFormatWords)
    if (strcmp(word, known) == 0) return true;
  return false;
}

static bool noParameterLine(CnfInput *in, const char *name) {
  if (compressedInputFailed(in))
    reportReadError(in, name);
  else
    printf("Problems finding parameter line in input %s\n", name);
  return false;
}

// A parse error's message, unless the input failed (its failure, which
// caused the parse error, is reported instead). Returns false.
__attribute__((format(printf, 3, 4))) static bool
refuse(CnfInput *in, const char *name, const char *format, ...) {
  if (compressedInputFailed(in)) {
    reportReadError(in, name);
    return false;
  }
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
  return false;
}

// The parameter line, from its 'p': the format word and the two counts, all
// on that line, and nothing after them but blanks. Its line end is consumed.
static bool readParameterLine(CnfInput *in, const char *name) {
  in->pos++; // the p
  int c = peekByte(in);
  if (c != EOF && !isBlank(c)) { // "pcnf" is no parameter line
    char text[kTokenText] = "p";
    takeToken(in, text, 1, false);
    return refuse(in, name,
                  "Read illegal token '%s' before the parameter line in "
                  "input %s!\n",
                  text, name);
  }
  c = skipLineBlanks(in);
  if (c == '\n' || c == EOF) return noParameterLine(in, name);
  char word[kTokenText];
  takeToken(in, word, 0, false);
  if (!knownFormat(word))
    return refuse(in, name,
                  "Unknown format '%s' in the parameter line of input %s "
                  "(only cnf is read)!\n",
                  word, name);
  char text[2][kTokenText];
  int len;
  int counts[2] = {0, 0};
  ReadResult r[2] = {NUM_NONE, NUM_NONE};
  for (int k = 0; k < 2 && (k == 0 || r[0] != NUM_NONE); k++) {
    c = skipLineBlanks(in);
    r[k] = c == '\n' || c == EOF ? NUM_END
                                 : readInt(in, &counts[k], text[k], &len);
    c = peekByte(in);
    // the counts are tokens of their own: "3+2" is not two counts
    if (k == 0 && r[0] != NUM_NONE && c != EOF && !isBlank(c)) r[0] = NUM_NONE;
  }
  bool readable[2];
  for (int k = 0; k < 2; k++) readable[k] = r[k] == NUM_OK || r[k] == NUM_BIG;
  if (!readable[0] || !readable[1]) return noParameterLine(in, name);
  if (r[0] == NUM_BIG || r[1] == NUM_BIG) {
    // a count beyond the int range
    if (r[0] == NUM_OK) snprintf(text[0], kTokenText, "%d", counts[0]);
    if (r[1] == NUM_OK) snprintf(text[1], kTokenText, "%d", counts[1]);
    return refuse(in, name,
                  "Illegal parameters specified, #vars = %s, #clauses = %s!\n",
                  text[0], text[1]);
  }
  NVARS = counts[0];
  NCLAUSES = counts[1];
  if (NVARS < 0 || NCLAUSES < 0 || NVARS > INT_MAX / 2)
    return refuse(in, name,
                  "Illegal parameters specified, #vars = %d, #clauses = %d!\n",
                  NVARS, NCLAUSES);
  c = skipLineBlanks(in);
  if (c != '\n' && c != EOF) {
    char extra[kTokenText];
    takeRestOfLine(in, extra);
    return refuse(in, name,
                  "Read illegal text '%s' after the counts of the parameter "
                  "line in input %s!\n",
                  extra, name);
  }
  skipLine(in);
  in->newline = true;
  return true;
}

// Looks for the parameter line. Before it, a line is blank or a comment (its
// first non-blank byte is 'c'); the first line whose first non-blank byte is
// 'p' is the parameter line; any other line is refused.
static bool readParameters(CnfInput *in, const char *name) {
  for (;;) {
    int c = skipLineBlanks(in);
    if (c == EOF) return noParameterLine(in, name);
    if (c == 'p') return readParameterLine(in, name);
    if (c == '\n' || c == 'c') {
      skipLine(in);
      continue;
    }
    char text[kTokenText];
    takeToken(in, text, 0, false);
    return refuse(in, name,
                  "Read illegal token '%s' before the parameter line in "
                  "input %s!\n",
                  text, name);
  }
}

// The variables used, from a sorted list of every literal's variable: their
// count is at most the literals read, however high their numbers are.
static void renumberSparseVariables() {
  int64_t count = 0;
  for (int slot = 0; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      count += cl->len;
  int *vars = (int *)allocOrPanic((uint64_t)count, sizeof(int), 23);
  int64_t k = 0;
  for (int slot = 0; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      for (int j = 0; j < cl->len; j++) vars[k++] = cl->lits[j] >> 1;
  std::sort(vars, vars + count);
  int c = (int)(std::unique(vars, vars + count) - vars);
  orig_varnum = (int *)allocOrPanic((uint64_t)c, sizeof(int), 23);
  memcpy(orig_varnum, vars, (size_t)c * sizeof(int));
  free(vars);
  NVARS = c; // far fewer than the span, so there are gaps
  for (int slot = 0; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      for (int j = 0; j < cl->len; j++) {
        int lit = cl->lits[j];
        int v = (int)(std::lower_bound(orig_varnum, orig_varnum + c, lit >> 1) -
                      orig_varnum);
        assert(v < c && orig_varnum[v] == lit >> 1);
        cl->lits[j] = 2 * v + (lit & 1);
      }
}

// Marks the variables that occur, closes the numbering over them and rewrites
// every literal when some variable was unused. The tables span only the
// variables up to the highest one used, not the declared count, so a file
// that declares a billion variables and uses three costs nothing; a span
// beyond the affordable one is renumbered by sorting instead.
static void renumberVariables() {
  int span = 0; // 1 + the highest variable used
  for (int slot = 0; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      for (int j = 0; j < cl->len; j++)
        if ((cl->lits[j] >> 1) >= span) span = (cl->lits[j] >> 1) + 1;
  if (span > affordableSpan()) return renumberSparseVariables();
  uint8_t *renum_varused = (uint8_t *)callocOrPanic((uint64_t)span, 1, 23);
  int *renum_varnum = (int *)allocOrPanic((uint64_t)span, sizeof(int), 23);
  orig_varnum = (int *)allocOrPanic((uint64_t)span, sizeof(int), 23);
  for (int v = 0; v < span; v++) renum_varnum[v] = orig_varnum[v] = v;
  for (int slot = 0; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      for (int j = 0; j < cl->len; j++) renum_varused[cl->lits[j] >> 1] = 1;
  int c = 0;
  for (int v = 0; v < span; v++) {
    renum_varnum[v] = c;
    if (renum_varused[v]) orig_varnum[c++] = v;
  }
  if (c == NVARS) {
    printf("c Theory has no gaps\n");
  } else {
    NVARS = c;
    for (int slot = 0; slot < NLENSLOTS; slot++)
      for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
        for (int j = 0; j < cl->len; j++) {
          int lit = cl->lits[j];
          cl->lits[j] = 2 * renum_varnum[lit >> 1] + (lit & 1);
        }
  }
  free(renum_varused);
  free(renum_varnum);
}

static void printSummary() {
  int b = 0;
  for (CLAUSELIST *cl = lenNclauses[2]; cl; cl = cl->next) b++;
  printf("c Inital problem has %d variables, %d nary clauses (%d binary "
         "clauses).\n",
         NVARS, NCLAUSES - b, b);
  long k = 0, s = 0;
  for (int slot = 3; slot < NLENSLOTS; slot++)
    for (CLAUSELIST *cl = lenNclauses[slot]; cl; cl = cl->next)
      if (cl->flag) {
        k++;
        s += cl->len;
      }
  printf("c Num non-binary clauses %ld, Average non-binary clause length "
         "%2.3f\n",
         k, k ? (double)s / (double)k : 0.0);
}

// Every clause in the file is part of the problem, however many the
// parameter line declares: a count that differs from it gets one warning
// line (before the summary lines), and NCLAUSES becomes the count read.
static void warnClauseCount(int declared, long long count, bool more) {
  if (more)
    printf("c Warning: the parameter line declares %d clauses, the file has "
           "more.\n",
           declared);
  else if (count != declared)
    printf("c Warning: the parameter line declares %d clauses, the file has "
           "%lld.\n",
           declared, count);
}

// The body of readProblem once the file is open; the caller closes it.
static bool readClauses(CnfInput *in, const char *name) {
  NVARS = 0;
  NCLAUSES = 0;
  if (!readParameters(in, name)) return false;
  const int declared = NCLAUSES;
  long long count = 0; // clauses read, tautologies included
  for (;;) {
    if (STOP_REQUESTED) { // the driver reports a time-out
      in->stopped = true;
      return false;
    }
    int n;
    ClauseEnd end = readClause(in, &n);
    if (end == CLAUSE_BAD) {
      if (inputError()[0]) reportReadError(in, name); // what stopped the clause
      return false;
    }
    if (end == CLAUSE_EOF) {
      // A clause cut off before its 0 is refused rather than dropped:
      // dropping it would answer a weaker problem than the file's.
      if (n > 0)
        return refuse(in, name,
                      "Read a clause without its closing 0 at the end of the "
                      "clauses in input %s!\n",
                      name);
      break;
    }
    if (count == INT_MAX)
      return refuse(in, name, "Too many clauses in input %s (more than %d)!\n",
                    name, INT_MAX);
    count++;
    if (n == 0) {
      finishInput(in); // the answer stands only on data checked to its end
      if (in->stopped || inputError()[0]) {
        reportReadError(in, name);
        return false;
      }
      if (count > declared) warnClauseCount(declared, count, true);
      CONTRADICTION.flag = 1;
      CONTRADICTION.dag.left.dag = &dagTrue;
      CONTRADICTION.dag.right.dag = &dagTrue;
      return true;
    }
    litsRead += n;
    int *lits = newLitArray(n);
    int m = copyClause(n, lits);
    dropLitArrayTail(n, m < 0 ? 0 : m);
    if (m < 0) continue; // a tautology still counts as a clause read
    CLAUSELIST *cl = newInputClause();
    cl->lits = lits;
    cl->len = m;
    cl->flag = 1;
    int slot = m < NLENSLOTS - 1 ? m : NLENSLOTS - 1;
    cl->next = lenNclauses[slot];
    lenNclauses[slot] = cl;
  }
  finishInput(in);
  if (in->failed || in->stopped) {
    reportReadError(in, name);
    return false;
  }
  NCLAUSES = (int)count;
  warnClauseCount(declared, count, false);
  printSummary();
  renumberVariables();
  NLITS = 2 * NVARS;
  return true;
}

// ------------------------------------------------------------- the input
// The problem's input from beginProblem to the end of readProblem (or of
// the incremental run's readProblemText).
static CnfInput problemIn;
static bool problemBegun;  // readProblem goes on from beginProblem's place
static bool problemOpened; // false: the open failed (inputError says why)
static bool lastReadStopped;

// Makes at least k bytes unread in the chunk, unless the input ends first:
// the bytes left are moved to its front and more are read behind them.
static void lookAhead(CnfInput *in, size_t k) {
  if (in->end - in->pos >= k || in->atEnd) return;
  if (in->pos) in->lastByte = in->buf[in->pos - 1];
  memmove(in->buf, in->buf + in->pos, in->end - in->pos);
  in->end -= in->pos;
  in->pos = 0;
  while (in->end < k && !in->atEnd && !STOP_REQUESTED) {
    size_t n =
        in->fill(in->source, in->buf + in->end, kChunk - in->end, &in->failed);
    if (in->failed && inputStopped()) in->stopped = true;
    if (n == 0) in->atEnd = true;
    in->end += n;
  }
}

// At a 'p' that starts a line: true for "p inccnf" (blanks between, a blank
// or the end after it).
static bool incrementalParameterLine(CnfInput *in) {
  static const char kWord[] = "inccnf";
  lookAhead(in, 64);
  size_t at = in->pos + 1, end = in->end;
  size_t from = at;
  while (at < end && (in->buf[at] == ' ' || in->buf[at] == '\t')) at++;
  if (at == from || end - at < sizeof kWord - 1 ||
      memcmp(in->buf + at, kWord, sizeof kWord - 1) != 0)
    return false;
  at += sizeof kWord - 1;
  return at == end ? in->atEnd : isBlank(in->buf[at]);
}

bool beginProblem(const char *name) {
  closeInput();
  problemIn = {nullptr, fillFromInput, inputChunk, 0,     0,
               false,   false,         false,      false, '\n'};
  problemBegun = true;
  problemOpened = openInput(name);
  if (!problemOpened) return false;
  // the lines readParameters skips; it meets whatever else comes first
  for (;;) {
    int c = skipLineBlanks(&problemIn);
    if (c != '\n' && c != 'c')
      return c == 'p' && incrementalParameterLine(&problemIn);
    skipLine(&problemIn);
  }
}

size_t readProblemText(unsigned char *dst, size_t cap, bool *failed) {
  CnfInput *in = &problemIn;
  if (in->pos == in->end && !refillInput(in)) {
    if (in->failed || in->stopped) *failed = true;
    return 0;
  }
  size_t n = std::min(cap, in->end - in->pos);
  memcpy(dst, in->buf + in->pos, n);
  in->pos += n;
  return n;
}

bool readProblemStopped() { return lastReadStopped; }

bool readProblem(const char *name) {
  for (int slot = 0; slot < NLENSLOTS; slot++) lenNclauses[slot] = nullptr;
  releaseInputClauses();
  if (!problemBegun) beginProblem(name);
  problemBegun = false;
  lastReadStopped = false;
  if (!problemOpened) {
    printf("Error opening input '%s': %s!\n", name, inputError());
    return false;
  }
  if (strcmp(name, "-") == 0) {
    // Standard input has no name of its own; from here on the run, its
    // messages, report and timetable.dat line call it STDIN_NAME.
    name = STDIN_NAME;
    filename = STDIN_NAME;
  }
  bool ok = readClauses(&problemIn, name);
  lastReadStopped = !ok && problemIn.stopped;
  closeInput();
  return ok;
}
