#!/usr/bin/env bash
# How well the processor-time limit holds: runs tarvik (default heuristic and
# -h 0), minisat (-cpu-lim=N) and cadical (-t N) under each limit on the same
# files and prints, per limit and solver, the largest overshoot (processor
# time used minus the limit) with its file, the median overshoot of the runs
# that reached the limit, and how many runs ended before it.
#   usage: scripts/timelimit.sh [-b BIN] [-j N] [-l "1 5 20"] [-n 20]
#                               [-o DIR] [FILE...]
#   -b BIN  tarvik binary (default build/release/tarvik)
#   -j N    runs at a time (default 4)
#   -l LIST the limits in seconds (default "1 5 20")
#   -n N    without FILEs: the N slowest ../shared/bench instances for tarvik,
#           measured first with -t 5 (default 20), plus random 3-SAT with
#           5,000 and 20,000 variables (4.26 clauses a variable, seed 1)
#   -o DIR  keep the runs' records there (default a temporary folder)
# Skips the bench part cleanly when ../shared/bench is absent. Each run also
# has a wall-clock cap of 3 N + 30 s, so a hang shows as a large overshoot.
set -euo pipefail
[ "${1:-}" = "-h" ] && { sed -n 2,17p "$0"; exit 0; }
cd "$(dirname "$0")/.."
ROOT=$PWD
BIN=$ROOT/build/release/tarvik
JOBS=4
LIMITS="1 5 20"
NSLOW=20
OUT=
while getopts "b:j:l:n:o:" opt; do
  case $opt in
    b) BIN=$(realpath "$OPTARG") ;;
    j) JOBS=$OPTARG ;;
    l) LIMITS=$OPTARG ;;
    n) NSLOW=$OPTARG ;;
    o) OUT=$OPTARG ;;
    *) sed -n 2,17p "$0" >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ -x "$BIN" ] || { echo "timelimit.sh: no binary $BIN" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "timelimit.sh: needs /usr/bin/time" >&2; exit 1; }
[ -n "$OUT" ] || OUT=$(mktemp -d)
mkdir -p "$OUT"
OUT=$(realpath "$OUT")

# One run: the solver's command line after the record's path and the wall
# cap; writes "user+system-seconds exit-status" to $rec.cpu, or "killed".
runOne() {
  local rec=$1 cap=$2
  shift 2
  ( cd "$OUT/work" && timeout -s KILL "$cap" /usr/bin/time -f "%U %S %x" -o "$rec.time" \
      "$@" >"$rec.out" 2>"$rec.err" ) || true
  if [ -s "$rec.time" ] && tail -1 "$rec.time" | grep -q '^[0-9.]* [0-9.]* [0-9]*$'; then
    tail -1 "$rec.time" | awk '{ printf "%.2f %d\n", $1 + $2, $3 }' >"$rec.cpu"
  else
    echo "killed" >"$rec.cpu" # the wall-clock cap
  fi
}
export -f runOne
export OUT
mkdir -p "$OUT/work"

# Uniform random 3-SAT: three distinct variables a clause, random signs.
random3sat() {
  awk -v n="$1" -v seed="$2" 'BEGIN {
    srand(seed); m = int(n * 4.26 + 0.5)
    printf "p cnf %d %d\n", n, m
    for (i = 0; i < m; i++) {
      do { a = int(rand() * n) + 1; b = int(rand() * n) + 1; c = int(rand() * n) + 1 }
      while (a == b || b == c || a == c)
      printf "%d %d %d 0\n", (rand() < .5 ? -a : a), (rand() < .5 ? -b : b), (rand() < .5 ? -c : c)
    }
  }'
}

FILES=("$@")
if [ ${#FILES[@]} -eq 0 ]; then
  BENCH=$ROOT/../shared/bench
  if [ -f "$BENCH/MANIFEST.tsv" ]; then
    echo "measuring tarvik -t 5 on $(($(wc -l <"$BENCH/MANIFEST.tsv") - 1)) bench instances ..." >&2
    mkdir -p "$OUT/rank"
    tail -n +2 "$BENCH/MANIFEST.tsv" | cut -f1 | nl -w1 -s' ' |
      xargs -P "$JOBS" -n 2 bash -c 'runOne "$0/rank/$3" 60 "$1" -t 5 "$2/$4"' "$OUT" "$BIN" "$BENCH"
    tail -n +2 "$BENCH/MANIFEST.tsv" | cut -f1 | nl -w1 -s' ' | while read -r n path; do
      cpu=$(cut -d' ' -f1 "$OUT/rank/$n.cpu" 2>/dev/null || echo 0)
      [ "$cpu" = killed ] && cpu=999
      echo "$cpu $BENCH/$path"
    done | sort -k1,1nr | head -n "$NSLOW" | cut -d' ' -f2 >"$OUT/slowest.txt"
    mapfile -t FILES <"$OUT/slowest.txt"
  else
    echo "timelimit.sh: ../shared/bench absent, only the random problems" >&2
  fi
  random3sat 5000 1 >"$OUT/random3sat-5000.cnf"
  random3sat 20000 1 >"$OUT/random3sat-20000.cnf"
  FILES+=("$OUT/random3sat-5000.cnf" "$OUT/random3sat-20000.cnf")
fi

SOLVERS=("tarvik" "tarvik-h0")
command -v minisat >/dev/null && SOLVERS+=("minisat")
command -v cadical >/dev/null && SOLVERS+=("cadical")

# The job list: limit solver file-number.
: >"$OUT/jobs"
for lim in $LIMITS; do
  for s in "${SOLVERS[@]}"; do
    for i in "${!FILES[@]}"; do echo "$lim $s $i" >>"$OUT/jobs"; done
  done
done
printf '%s\n' "${FILES[@]}" >"$OUT/files"
echo "$(wc -l <"$OUT/jobs") runs, $JOBS at a time ..." >&2

runJob() {
  local lim=$1 s=$2 i=$3 file rec cap=$(($1 * 3 + 30))
  file=$(sed -n "$((i + 1))p" "$OUT/files")
  rec=$OUT/run-$lim-$s-$i
  case $s in
    tarvik) runOne "$rec" "$cap" "$BIN" -t "$lim" "$file" ;;
    tarvik-h0) runOne "$rec" "$cap" "$BIN" -h 0 -t "$lim" "$file" ;;
    minisat) runOne "$rec" "$cap" minisat -cpu-lim="$lim" "$file" ;;
    cadical) runOne "$rec" "$cap" cadical -t "$lim" "$file" ;;
  esac
}
export -f runJob
export BIN
xargs -P "$JOBS" -L 1 bash -c 'runJob "$@"' _ <"$OUT/jobs"

# The table: the largest overshoot over all runs of a limit and solver (an
# answer found after the limit counts too), the median overshoot of the runs
# that stopped without an answer, and the runs that answered (exit 10/20).
printf '%-6s %-10s %9s %-36s %9s %9s\n' limit solver max-over "(file)" "median" answered
for lim in $LIMITS; do
  for s in "${SOLVERS[@]}"; do
    for i in "${!FILES[@]}"; do
      echo "$(cat "$OUT/run-$lim-$s-$i.cpu") $(basename "${FILES[$i]}")"
    done | awk -v lim="$lim" -v s="$s" '
      $1 == "killed" { killed++; at = $2; total++; next }
      { o = $1 - lim; total++
        if (!seen || o > max) { max = o; mat = $3; seen = 1 }
        if ($2 == 10 || $2 == 20) answered++; else stopped[n++] = o }
      END {
        for (i = 1; i < n; i++)  # insertion sort (mawk has no asort)
          for (j = i; j > 0 && stopped[j - 1] > stopped[j]; j--) {
            t = stopped[j]; stopped[j] = stopped[j - 1]; stopped[j - 1] = t }
        med = n ? stopped[int((n - 1) / 2)] : 0
        if (killed) { mx = "killed"; mat = at } else mx = sprintf("%+.2f", max)
        printf "%-6s %-10s %9s %-36s %9s %4d/%-4d\n", lim, s, mx, "(" mat ")",
          n ? sprintf("%+.2f", med) : "-", answered, total }'
  done
done
echo "records in $OUT" >&2
