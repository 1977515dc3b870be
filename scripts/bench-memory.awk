# Predicted size of tarvik's big structures for one DIMACS file, for
# scripts/memory.sh. Run with -v set to the record sizes in bytes (szLit,
# szSet, szSlot, szClause, szLitCls, szClsLit, szClauseList). Reads the file as
# tarvik's reader does: lines before the p line are skipped, comment lines
# are skipped, a "%" line ends the input, and only the announced number of
# clauses is read; duplicate literals are dropped and tautologies do not
# count, so V is the number of variables left after renumbering.
# Prints: V, membership bits (matrix or set headers), the binary clause
# store of the input's binary clauses, literal table, clause records, their
# sum.

BEGIN { started = 0; want = 0; read = 0; len = 0; done = 0 }

# Ends the clause collected in lit[1..len] (the 0 was read).
function endClause(i, taut, m) {
  read++
  taut = 0; m = 0
  split("", seen)
  for (i = 1; i <= len; i++) {
    if (-lit[i] in seen) taut = 1
    if (!(lit[i] in seen)) { seen[lit[i]] = 1; m++ }
  }
  if (!taut) {
    for (i = 1; i <= len; i++) used[lit[i] < 0 ? -lit[i] : lit[i]] = 1
    inputBytes += szClauseList + 4 * len  # the array has room for all read
    if (m == 2) binary++
    if (m >= 3) occurrences += m
  }
  len = 0
  if (read >= want) done = 1
}

done { next }
!started {
  if (substr($0, 1, 1) == "p") { started = 1; want = $4 + 0; if (want == 0) done = 1 }
  next
}
$1 ~ /^c/ { next }
$1 ~ /^%/ { done = 1; next }
{
  for (f = 1; f <= NF && !done; f++) {
    if ($f + 0 == 0) endClause()
    else lit[++len] = $f + 0
  }
}
END {
  V = 0
  for (v in used) V++
  n = 2 * V
  if (n > 0 && n <= 8192) {  # rows of a power of two words, >= n/32
    rw = 1; while (32 * rw < n) rw *= 2
    bits = 4 * n * rw
    sets = 0
  } else {
    bits = n * szSet
    sets = 2 * binary * 4 * 2  # two entries a clause, tables at most half full
  }
  slots = 1024; while (slots < 4 * binary) slots *= 2
  store = slots * szSlot + sets
  lits = n * szLit
  nary = read - binary   # the clause table holds every non-binary input clause
  if (nary < 1) nary = 1
  clauses = nary * szClause + occurrences * (szLitCls + szClsLit) + inputBytes
  printf "%d\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\n", V, bits, store, lits, clauses,
    bits + store + lits + clauses
}
