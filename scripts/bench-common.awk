# Helpers of the benchmark tables (bench-table.awk, heuristics-table.awk),
# read before them with -f: a run's status, medians over runs where an
# unsolved run counts as longer than the limit (UNSOLVED, set by the table's
# BEGIN; `limit` is the table's -v value), and the cell formats.

function atLeastTick(s) { return s < 0.01 ? 0.01 : s }

function solved(st) { return st == "SAT" || st == "UNSAT" }

# Median of the n values v[1..n] (sorted in place); "-" when n is 0.
function median(v, n, i, j, x) {
  if (n == 0) return "-"
  for (i = 2; i <= n; i++) {
    x = v[i]
    for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]
    v[j + 1] = x
  }
  if (n % 2) return v[(n + 1) / 2]
  if (v[n / 2 + 1] >= UNSOLVED) return UNSOLVED
  return (v[n / 2] + v[n / 2 + 1]) / 2
}

function fmtTime(m) {
  if (m == "-") return m
  return m >= UNSOLVED ? ">" limit : sprintf("%.2f", m)
}
function fmtCount(m) { return m == "-" ? m : sprintf("%.0f", m) }
