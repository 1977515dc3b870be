#!/usr/bin/env bash
# Benchmark of cube and conquer on random 3-SAT at 4.25 clauses per
# variable: for each size, COUNT satisfiable and COUNT unsatisfiable
# problems from tools/gencnf (told apart by cadical), then in one run, side
# by side, the wall time of plain tarvik, cadical and minisat and of
# tarvik-cnc with each conqueror on each number of cores, with the number of
# cubes. Prints one tab-separated line per run and a table of medians.
#   usage: scripts/cnc-bench.sh BUILD_DIR [--sizes="300 350"] [--count=N]
#          [--cores="1 4 8"] [--conquerors="cadical tarvik minisat"]
#          [--limit=SECONDS] [--out=FILE]
set -uo pipefail
build=$(cd "${1:?usage: scripts/cnc-bench.sh BUILD_DIR [options]}" && pwd) || exit 1
shift
sizes="300 350 400"
count=10
cores="1 4 8"
conquerors="cadical tarvik minisat"
limit=3600
out=cnc-bench.tsv
for arg in "$@"; do
  case "$arg" in
  --sizes=*) sizes=${arg#*=} ;;
  --count=*) count=${arg#*=} ;;
  --cores=*) cores=${arg#*=} ;;
  --conquerors=*) conquerors=${arg#*=} ;;
  --limit=*) limit=${arg#*=} ;;
  --out=*) out=${arg#*=} ;;
  *) echo "unknown option $arg" >&2; exit 1 ;;
  esac
done
dir=$(mktemp -d /tmp/tarvik-cnc-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT

# Wall seconds of one command under the limit; "-" when it ran out.
timed() {
  local t0 t1 st
  t0=$(date +%s.%N)
  timeout "$limit" "$@" >"$dir/run.out" 2>/dev/null
  st=$?
  t1=$(date +%s.%N)
  if [ $st = 124 ]; then echo "-"; else awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }'; fi
}

: >"$out"
for n in $sizes; do
  sat=0 unsat=0 seed=0
  while [ $sat -lt "$count" ] || [ $unsat -lt "$count" ]; do
    seed=$((seed + 1))
    p="$dir/3sat-$n-$seed.cnf"
    "$build/gencnf" --shape 3sat --vars "$n" --clauses "$(awk -v n="$n" 'BEGIN { printf "%d", 4.25 * n + 0.5 }')" --seed "$seed" --out "$p"
    timeout "$limit" cadical -q "$p" >/dev/null
    case $? in
    10) [ $sat -lt "$count" ] || { rm -f "$p"; continue; }; sat=$((sat + 1)); kind=SAT ;;
    20) [ $unsat -lt "$count" ] || { rm -f "$p"; continue; }; unsat=$((unsat + 1)); kind=UNSAT ;;
    *) rm -f "$p"; continue ;;
    esac
    for solver in tarvik cadical minisat; do
      case $solver in
      tarvik) t=$(timed "$build/tarvik" -p "$p") ;;
      cadical) t=$(timed cadical -q "$p") ;;
      minisat) t=$(timed minisat -verb=0 "$p") ;;
      esac
      printf '%s\t%s\t%s\tplain-%s\t1\t%s\t-\n' "$n" "$kind" "$seed" "$solver" "$t" | tee -a "$out"
    done
    for c in $conquerors; do
      for j in $cores; do
        t=$(timed "$build/tarvik-cnc" --jobs="$j" --conqueror="$c" "$p")
        cubes=$(awk '/^c Cubes: / { print $3 }' "$dir/run.out")
        printf '%s\t%s\t%s\tcnc-%s\t%s\t%s\t%s\n' "$n" "$kind" "$seed" "$c" "$j" "$t" "${cubes:--}" | tee -a "$out"
      done
    done
    rm -f "$p"
  done
done

# Medians by size, answer, solver and cores ("-" runs count as the limit).
echo
echo "n	answer	solver	cores	median_s	runs	median_cubes"
sort -t$'\t' -k1,1n -k2,2 -k4,4 -k5,5n "$out" | awk -F'\t' -v lim="$limit" '
  function flush() { if (key == "") return; print key "\t" med(t, k) "\t" k "\t" med(c, nc) }
  function med(a, m,   i, j, x) { if (m == 0) return "-"
    for (i = 2; i <= m; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
  { kk = $1 "\t" $2 "\t" $4 "\t" $5
    if (kk != key) { flush(); key = kk; k = 0; nc = 0 }
    t[++k] = ($6 == "-" ? lim : $6) + 0; if ($7 != "-") c[++nc] = $7 + 0 }
  END { flush() }'
