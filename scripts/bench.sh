#!/usr/bin/env bash
# Runs tarvik (default options), minisat and cadical side by side on the
# instances listed in ../shared/bench/MANIFEST.tsv, in the manifest's order,
# each run under the same processor-time limit, and prints a table per family.
#   usage: scripts/bench.sh [-t SECONDS] [-j JOBS] [-B BUILD] [-o DIR]
#                           [-f REGEX] [-i]
#     -t  processor-time limit per run, user+sys (default 60)
#     -j  runs at once (default: half the cores, at least 1)
#     -B  build directory holding tarvik and checkmodel (default build/release)
#     -o  results directory (default build/bench); results.tsv holds one row
#         per instance and solver, table.txt the table, init.tsv tarvik's
#         init time per instance, log/ every solver's output
#     -f  only the families matching the extended regular expression REGEX
#     -i  also print tarvik's init time per instance
#   Every tarvik model is checked by checkmodel; a bad model or an answer
#   against the expected one (or, where the manifest has none, against a
#   reference solver's answer in this run) counts as wrong.
set -euo pipefail
usage() { sed -n 5,17p "$0"; }
root=$(cd "$(dirname "$0")/.." && pwd)
limit=60
jobs=$(($(nproc) / 2))
[ "$jobs" -ge 1 ] || jobs=1
build=$root/build/release
dir=$root/build/bench
families=".*"
printinit=0
while getopts "t:j:B:o:f:ih" opt; do
  case $opt in
    t) limit=$OPTARG ;;
    j) jobs=$OPTARG ;;
    B) build=$OPTARG ;;
    o) dir=$OPTARG ;;
    f) families=$OPTARG ;;
    i) printinit=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# = 0 ] || { usage >&2; exit 1; }
[[ $limit =~ ^[1-9][0-9]*$ ]] || { echo "bench: -t needs whole seconds" >&2; exit 1; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "bench: -j needs a count" >&2; exit 1; }

bench=$root/../shared/bench
if [ ! -f "$bench/MANIFEST.tsv" ]; then
  echo "bench: no benchmark instances ($bench/MANIFEST.tsv is missing); nothing to do"
  exit 0
fi
for tool in "$build/tarvik" "$build/checkmodel"; do
  [ -x "$tool" ] || { echo "bench: $tool is not built" >&2; exit 1; }
done
for tool in minisat cadical /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
done
build=$(cd "$build" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -rf "$dir/rows" "$dir/log" "$dir/cut" "$dir/cwd"
mkdir -p "$dir/rows" "$dir/log" "$dir/cut" "$dir/cwd"

# The selected instances, numbered in manifest order: key, path, family,
# expected answer. The references get a copy cut at the "%" trailer.
awk -F '\t' -v re="$families" 'NR > 1 && $2 ~ ("^(" re ")$") {
  printf "%03d\t%s\t%s\t%s\n", NR - 1, $1, $2, $5 }' \
  "$bench/MANIFEST.tsv" >"$dir/instances.tsv"
[ -s "$dir/instances.tsv" ] || { echo "bench: no family matches $families" >&2; exit 1; }
while IFS=$'\t' read -r key path family expected; do
  src=$bench/$path
  ref=$src
  if grep -q '^%' "$src"; then
    ref=$dir/cut/$path
    mkdir -p "$(dirname "$ref")"
    awk '/^%/ { exit } { print }' "$src" >"$ref"
  fi
  for solver in tarvik minisat cadical; do
    cnf=$src
    [ "$solver" = tarvik ] || cnf=$ref
    printf '%s\0%s\0%s\0%s\0%s\0%s\0%s\0' "$solver" "$cnf" "$expected" \
      "$limit" "$build" "$dir" "$key"
  done
done <"$dir/instances.tsv" >"$dir/runs"

n=$(wc -l <"$dir/instances.tsv")
echo "bench: $n instances x 3 solvers, limit ${limit}s, $jobs at once, results in $dir"
xargs -0 -n 7 -P "$jobs" "$root/scripts/bench-one.sh" <"$dir/runs"

# results.tsv in manifest order. Where the manifest knows no answer, a
# reference solver's answer from this run stands in for it.
{
  printf 'path\tfamily\texpected\tsolver\tstatus\tseconds\tbranches\tinit\texit\tnote\n'
  while IFS=$'\t' read -r key path family expected; do
    for solver in tarvik minisat cadical; do
      row=$dir/rows/$key.$solver
      [ -f "$row" ] || { echo "bench: run $key $solver left no result" >&2; exit 1; }
      printf '%s\t%s\t%s\t%s\t%s\n' "$path" "$family" "$expected" "$solver" "$(cat "$row")"
    done
  done <"$dir/instances.tsv"
} | awk -F '\t' -v OFS='\t' '
  NR == 1 { print; next }
  { rows[NR] = $0
    if ($3 == "UNKNOWN" && $4 != "tarvik" && ($5 == "SAT" || $5 == "UNSAT")) truth[$1] = $5 }
  END {
    for (r = 2; r <= NR; r++) {
      $0 = rows[r]
      if ($4 == "tarvik" && $3 == "UNKNOWN" && ($1 in truth) &&
          ($5 == "SAT" || $5 == "UNSAT") && $5 != truth[$1]) {
        $10 = $5 ", a reference solver says " truth[$1]; $5 = "WRONG"
      }
      print
    }
  }' >"$dir/results.tsv"

awk -F '\t' -v OFS='\t' 'NR == 1 { print "path", "init_seconds"; next }
  $4 == "tarvik" { print $1, $8 }' "$dir/results.tsv" >"$dir/init.tsv"

awk -F '\t' -v limit="$limit" -f "$root/scripts/bench-common.awk" -f "$root/scripts/bench-table.awk" \
  "$dir/results.tsv" | tee "$dir/table.txt"
if [ "$printinit" = 1 ]; then
  echo
  column -t -s $'\t' "$dir/init.tsv"
fi
