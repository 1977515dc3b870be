#!/usr/bin/env bash
# Compares tarvik's peak resident memory with what its big structures need:
# for V used variables (n = 2V literals), the membership bits (up to 8192
# literals a square bit matrix of n rows of a power of two words, at least
# n/32; above, one partner-set header per literal), the binary clause store
# as the input's binary clauses fill it (a pair-table slot per clause in a
# table at most a quarter full at set-up, two set entries of 4 bytes at most
# half full), the literal table and the clause records (clause table,
# cross-link records of the n-ary clauses, input clauses). Clauses derived
# later (resolvents, the search's) are not predicted. Record sizes come from
# theory/theory.h.
#   usage: scripts/memory.sh [-B BUILD] [-o DIR] [-s SIZES] [-a ARGS] [-c SECS]
#     -B  build directory holding tarvik (default build/release)
#     -o  results directory (default build/memory): memory.tsv with the parts
#         of each prediction, table.txt, the generated problems and logs
#     -s  variable counts of the random 3-SAT problems (ratio 4.26), as a
#         quoted list (default "1000 5000 10000 20000 50000")
#     -a  tarvik's options for the measured run (default "-h 0 -t 2 -p")
#     -c  processor seconds after which that run is stopped (default 30):
#         the time-out is only looked at every 256 branches
#   Runs tarvik on the largest instance (most variables) of each family in
#   ../shared/bench and on the random problems, under /usr/bin/time -v:
#   once with ARGS ("peak RSS"), and once with the heuristic number 6, which
#   does not exist, so that the run ends right after the set-up ("set-up").
set -euo pipefail
usage() { sed -n 7,19p "$0"; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
dir=$root/build/memory
sizes="1000 5000 10000 20000 50000"
args="-h 0 -t 2 -p"
cap=30
while getopts "B:o:s:a:c:h" opt; do
  case $opt in
    B) build=$OPTARG ;;
    o) dir=$OPTARG ;;
    s) sizes=$OPTARG ;;
    a) args=$OPTARG ;;
    c) cap=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# = 0 ] || { usage >&2; exit 1; }
for v in $sizes; do
  [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "memory: bad variable count $v" >&2; exit 1; }
done
[[ $cap =~ ^[1-9][0-9]*$ ]] || { echo "memory: -c needs whole seconds" >&2; exit 1; }
[ -x "$build/tarvik" ] || { echo "memory: $build/tarvik is not built" >&2; exit 1; }
build=$(cd "$build" && pwd)
mkdir -p "$dir/gen" "$dir/log" "$dir/cwd"
dir=$(cd "$dir" && pwd)

# The record sizes as this build's compiler lays them out.
g++ -std=c++20 -I"$root" -x c++ -o "$dir/sizes" - <<'EOF'
#include <cstdio>
#include "theory/theory.h"
int main() {
  printf("-v szLit=%zu -v szSet=%zu -v szSlot=%zu -v szClause=%zu "
         "-v szLitCls=%zu "
         "-v szClsLit=%zu -v szClauseList=%zu\n",
         sizeof(Lit), sizeof(PartnerSet), sizeof(PairSlot), sizeof(Clause),
         sizeof(LitCls),
         sizeof(ClsLit), sizeof(CLAUSELIST));
}
EOF
read -r -a sizeArgs <<<"$("$dir/sizes")"
echo "memory: record sizes in bytes: $("$dir/sizes" | sed 's/-v //g; s/sz//g')"
echo "memory: measured run: tarvik $args, stopped after ${cap}s"

# Uniform random 3-SAT: three distinct variables per clause, random signs,
# from the minimal standard generator (exact in any awk's doubles), so the
# same count gives the same file everywhere.
gen3sat() {
  awk -v V="$1" 'BEGIN {
    C = int(4.26 * V + 0.5); x = V
    printf "c random 3-SAT, %d variables, seed %d\np cnf %d %d\n", V, V, V, C
    for (i = 0; i < C; i++) {
      for (k = 0; k < 3; k++) {
        do { x = (16807 * x) % 2147483647; v[k] = x % V + 1 }
        while ((k > 0 && v[k] == v[0]) || (k > 1 && v[k] == v[1]))
        x = (16807 * x) % 2147483647
        printf "%d ", x % 2 ? v[k] : -v[k]
      }
      print 0
    }
  }'
}

problems=()
bench=$root/../shared/bench
if [ -f "$bench/MANIFEST.tsv" ]; then
  # Per family, the instance with most variables (then most clauses).
  while IFS= read -r path; do problems+=("$bench/$path"); done < <(
    awk -F '\t' 'NR > 1 && (!($2 in best) || $3 + 0 > v[$2] ||
        ($3 + 0 == v[$2] && $4 + 0 > c[$2])) {
      if (!($2 in best)) order[++n] = $2
      best[$2] = $1; v[$2] = $3 + 0; c[$2] = $4 + 0 }
      END { for (i = 1; i <= n; i++) print best[order[i]] }' "$bench/MANIFEST.tsv")
else
  echo "memory: no benchmark instances ($bench/MANIFEST.tsv is missing); random problems only"
fi
for v in $sizes; do
  f=$dir/gen/random3sat-$v.cnf
  [ -s "$f" ] || gen3sat "$v" >"$f"
  problems+=("$f")
done

# Runs tarvik with the given options on file $3 under a CPU cap of $1
# seconds and prints its peak RSS in bytes and its user+sys seconds; logs go
# to $2.out and $2.time.
measure() {
  local limit=$1 log=$2 f=$3 kb
  shift 3
  (
    cd "$dir/cwd"
    ulimit -t "$limit"
    /usr/bin/time -v -o "$log.time" "$build/tarvik" "$@" "$f" >"$log.out" 2>&1
  ) || true
  kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log.time")
  [ -n "$kb" ] || { echo "memory: no peak RSS in $log.time" >&2; exit 1; }
  awk -F': ' -v kb="$kb" '/User time|System time/ { s += $2 }
    END { printf "%.0f\t%.2f\n", kb * 1024, s }' "$log.time"
}

printf 'instance\tV\tbits\tbclauses\tlits\tclauses\tpredicted' >"$dir/memory.tsv"
printf '\tpeak_rss\tseconds\tsetup_rss\tsetup_seconds\n' >>"$dir/memory.tsv"
for f in "${problems[@]}"; do
  name=${f#"$bench/"}
  name=${name#"$dir/gen/"}
  log=$dir/log/${name//\//_}
  pred=$(awk "${sizeArgs[@]}" -f "$root/scripts/bench-memory.awk" "$f")
  # shellcheck disable=SC2086 # the options are words
  run=$(measure "$cap" "$log" "$f" $args)
  # Ends by itself after the set-up; the cap only guards against a hang.
  setup=$(measure 3600 "$log.setup" "$f" -h 6 -p)
  printf '%s\t%s\t%s\t%s\n' "$name" "$pred" "$run" "$setup"
done >>"$dir/memory.tsv"

awk -F '\t' 'NR == 1 {
    printf "%-38s %6s %12s %12s %8s %12s %8s\n", "instance", "V", "predicted",
      "peak RSS", "RSS/pred", "set-up RSS", "/pred"
    next }
  { printf "%-38s %6d %12.0f %12.0f %8.3f %12.0f %8.3f\n", $1, $2, $7, $8,
      $8 / $7, $10, $10 / $7 }' "$dir/memory.tsv" | tee "$dir/table.txt"
