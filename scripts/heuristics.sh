#!/usr/bin/env bash
# Measures which branching heuristic suits which problems: tarvik with every
# heuristic (-h 0 .. 5, 4 being the default) and the default heuristic with
# each inference switch turned off (-e, -hyp, -ppb, -lpb, -cpb), side by side
# with minisat and cadical in the same run, every run under the same
# processor-time limit. Problems: the families of ../shared/bench/MANIFEST.tsv
# (skipped when it is absent) and uniform random 3-SAT at 4.26 clauses per
# variable made by gencnf (n = 150, 200, 250 by default), the
# satisfiable ones (family gen-ufN) and the unsatisfiable ones (gen-uufN)
# apart, each instance classified by cadical first.
#   usage: scripts/heuristics.sh [-t SECONDS] [-j JOBS] [-B BUILD] [-o DIR]
#                                [-f REGEX] [-n COUNT] [-s SIZES]
#     -t  processor-time limit per run, user+sys (default 10)
#     -j  runs at once (default 4)
#     -B  build directory holding tarvik, checkmodel and gencnf
#         (default build/release)
#     -o  results directory (default build/heuristics): results.tsv holds one
#         row per instance and configuration, table.txt the table,
#         table.md the same figures as markdown tables, gen/ the generated
#         instances, log/ every run's output
#     -f  only the families matching the extended regular expression REGEX
#         (bench families by name, generated ones as gen-uf150, gen-uuf300)
#     -n  generated instances per size and answer (default 20; 0: none)
#     -s  the generated sizes, variables, blank-separated (default
#         "150 200 250"; 300 is possible, but cadical needs 2.5 to 4
#         minutes for each unsatisfiable instance at 300 to classify it)
#   Every tarvik model is checked by checkmodel and every answer against the
#   manifest's, cadical's classification or, where neither knows, the
#   reference solvers' answers in this run; a wrong answer is listed after
#   the table and makes the exit status 1.
set -euo pipefail
usage() { sed -n 11,26p "$0"; }
root=$(cd "$(dirname "$0")/.." && pwd)
limit=10
jobs=4
build=$root/build/release
dir=$root/build/heuristics
families=".*"
count=20
sizes="150 200 250"
while getopts "t:j:B:o:f:n:s:h" opt; do
  case $opt in
    t) limit=$OPTARG ;;
    j) jobs=$OPTARG ;;
    B) build=$OPTARG ;;
    o) dir=$OPTARG ;;
    f) families=$OPTARG ;;
    n) count=$OPTARG ;;
    s) sizes=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# = 0 ] || { usage >&2; exit 1; }
[[ $limit =~ ^[1-9][0-9]*$ ]] || { echo "heuristics: -t needs whole seconds" >&2; exit 1; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "heuristics: -j needs a count" >&2; exit 1; }
[[ $count =~ ^[0-9]+$ ]] || { echo "heuristics: -n needs a count" >&2; exit 1; }
[[ $sizes =~ ^\ *[1-9][0-9]{0,5}(\ +[1-9][0-9]{0,5})*\ *$ ]] ||
  { echo "heuristics: -s needs variable counts" >&2; exit 1; }
for tool in "$build/tarvik" "$build/checkmodel" "$build/gencnf"; do
  [ -x "$tool" ] || { echo "heuristics: $tool is not built" >&2; exit 1; }
done
for tool in minisat cadical /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "heuristics: $tool is not installed" >&2; exit 1; }
done
build=$(cd "$build" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -rf "$dir/rows" "$dir/log" "$dir/cut" "$dir/cwd"
mkdir -p "$dir/rows" "$dir/log" "$dir/cut" "$dir/cwd" "$dir/gen"

# The configurations: a label for the table, the tarvik options (the label
# of a reference solver is its name and it takes no options).
labels=(-h0 -h1 -h2 -h3 -h4 -h5 -e -hyp -ppb -lpb -cpb minisat cadical)
options=("-h 0" "-h 1" "-h 2" "-h 3" "" "-h 5" "-e" "-hyp" "-ppb" "-lpb" "-cpb")
ntarvik=${#options[@]}

# instances.tsv: key, path as reported, family, expected answer, the file
# tarvik reads, the file the reference solvers read.
: >"$dir/instances.tsv"
bench=$root/../shared/bench
if [ -f "$bench/MANIFEST.tsv" ]; then
  awk -F '\t' -v re="$families" 'NR > 1 && $2 ~ ("^(" re ")$") {
    printf "b%03d\t%s\t%s\t%s\n", NR - 1, $1, $2, $5 }' "$bench/MANIFEST.tsv" |
    while IFS=$'\t' read -r key path family expected; do
      src=$bench/$path
      ref=$src
      if grep -q '^%' "$src"; then
        ref=$dir/cut/$path
        mkdir -p "$(dirname "$ref")"
        awk '/^%/ { exit } { print }' "$src" >"$ref"
      fi
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$key" "$path" "$family" "$expected" "$src" "$ref"
    done >>"$dir/instances.tsv"
else
  echo "heuristics: no benchmark instances ($bench/MANIFEST.tsv is missing); generated problems only"
fi

# Generated uniform 3-SAT: seeds 1, 2, ... of gencnf's 3sat shape at n
# variables and round(4.26 n) clauses, each classified by cadical (without a
# limit: these sizes take it seconds at most), the first COUNT satisfiable and
# the first COUNT unsatisfiable seeds kept. The same arguments give the same
# files, so a file and its answer from an earlier run are reused.
classify() { # n seed: writes gen/n/seed.cnf and gen/n/seed.answer
  local f=$1/gen/$2/$3
  [ -s "$f.answer" ] && [ -s "$f.cnf" ] && return 0
  "$4/gencnf" --3sat --vars "$2" --clauses $(($2 * 426 / 100 + ($2 * 426 % 100 >= 50))) \
    --seed "$3" --out "$f.cnf"
  local rc=0
  cadical -q "$f.cnf" >/dev/null 2>&1 || rc=$?
  case $rc in
    10) echo SAT >"$f.answer" ;;
    20) echo UNSAT >"$f.answer" ;;
    *) echo "heuristics: cadical exit status $rc on $f.cnf" >&2; return 1 ;;
  esac
}
export -f classify
if [ "$count" -gt 0 ]; then
  for n in $sizes; do
    echo "gen-uf$n" | grep -Eqx "$families" || echo "gen-uuf$n" | grep -Eqx "$families" || continue
    mkdir -p "$dir/gen/$n"
    tried=0 sat=0 unsat=0
    while [ "$sat" -lt "$count" ] || [ "$unsat" -lt "$count" ]; do
      batch=$((2 * count + 4))
      seq $((tried + 1)) $((tried + batch)) |
        xargs -P "$jobs" -I{} bash -c 'classify "$@"' _ "$dir" "$n" {} "$build"
      tried=$((tried + batch))
      sat=0 unsat=0
      for seed in $(seq 1 "$tried"); do
        case $(cat "$dir/gen/$n/$seed.answer") in
          SAT) sat=$((sat + 1)) ;;
          UNSAT) unsat=$((unsat + 1)) ;;
        esac
      done
    done
    sat=0 unsat=0
    for seed in $(seq 1 "$tried"); do
      f=$dir/gen/$n/$seed.cnf
      answer=$(cat "$dir/gen/$n/$seed.answer")
      if [ "$answer" = SAT ] && [ "$sat" -lt "$count" ]; then
        sat=$((sat + 1))
        echo "gen-uf$n" | grep -Eqx "$families" &&
          printf 'g%d.%03d\tgen/%d/%d.cnf\tgen-uf%d\tSAT\t%s\t%s\n' "$n" "$seed" "$n" "$seed" "$n" "$f" "$f"
      elif [ "$answer" = UNSAT ] && [ "$unsat" -lt "$count" ]; then
        unsat=$((unsat + 1))
        echo "gen-uuf$n" | grep -Eqx "$families" &&
          printf 'g%d.%03d\tgen/%d/%d.cnf\tgen-uuf%d\tUNSAT\t%s\t%s\n' "$n" "$seed" "$n" "$seed" "$n" "$f" "$f"
      fi
    done >>"$dir/instances.tsv"
    echo "heuristics: n=$n: $tried seeds classified, kept $count SAT and $count UNSAT"
  done
fi
[ -s "$dir/instances.tsv" ] || { echo "heuristics: no family matches $families" >&2; exit 1; }

# One run per instance and configuration, the instance's runs together.
while IFS=$'\t' read -r key path family expected src ref; do
  for ((c = 0; c < ntarvik; c++)); do
    printf '%s\0%s\0%s\0%s\0%s\0%s\0%s\0%s\0' tarvik "$src" "$expected" \
      "$limit" "$build" "$dir" "$key.c$c" "${options[c]}"
  done
  for solver in minisat cadical; do
    printf '%s\0%s\0%s\0%s\0%s\0%s\0%s\0%s\0' "$solver" "$ref" "$expected" \
      "$limit" "$build" "$dir" "$key" ""
  done
done <"$dir/instances.tsv" >"$dir/runs"

n=$(wc -l <"$dir/instances.tsv")
echo "heuristics: $n instances x ${#labels[@]} configurations, limit ${limit}s, $jobs at once, results in $dir"
xargs -0 -n 8 -P "$jobs" "$root/scripts/bench-one.sh" <"$dir/runs"

# results.tsv in instance order. Where the expected answer is unknown, the
# reference solvers' answers from this run stand in for it.
{
  printf 'path\tfamily\texpected\tconfig\tstatus\tseconds\tbranches\tinit\texit\tnote\n'
  while IFS=$'\t' read -r key path family expected src ref; do
    for ((c = 0; c < ${#labels[@]}; c++)); do
      if [ "$c" -lt "$ntarvik" ]; then row=$dir/rows/$key.c$c.tarvik; else row=$dir/rows/$key.${labels[c]}; fi
      [ -f "$row" ] || { echo "heuristics: run $key ${labels[c]} left no result" >&2; exit 1; }
      printf '%s\t%s\t%s\t%s\t%s\n' "$path" "$family" "$expected" "${labels[c]}" "$(cat "$row")"
    done
  done <"$dir/instances.tsv"
} | awk -F '\t' -v OFS='\t' '
  NR == 1 { print; next }
  { rows[NR] = $0
    if ($3 == "UNKNOWN" && ($4 == "minisat" || $4 == "cadical") && ($5 == "SAT" || $5 == "UNSAT")) {
      if (($1 in truth) && truth[$1] != $5) clash[$1] = 1
      truth[$1] = $5
    } }
  END {
    for (r = 2; r <= NR; r++) {
      $0 = rows[r]
      if ($3 == "UNKNOWN" && ($1 in clash) && ($5 == "SAT" || $5 == "UNSAT")) {
        $10 = $5 ", the reference solvers disagree"; $5 = "WRONG"
      } else if ($3 == "UNKNOWN" && ($1 in truth) && ($5 == "SAT" || $5 == "UNSAT") &&
                 $5 != truth[$1]) {
        $10 = $5 ", a reference solver says " truth[$1]; $5 = "WRONG"
      }
      print
    }
  }' >"$dir/results.tsv"

awk -F '\t' -v limit="$limit" -v configs="${labels[*]}" \
  -f "$root/scripts/bench-common.awk" -f "$root/scripts/heuristics-table.awk" "$dir/results.tsv" | tee "$dir/table.txt"
awk -F '\t' -v limit="$limit" -v configs="${labels[*]}" -v markdown=1 \
  -f "$root/scripts/bench-common.awk" -f "$root/scripts/heuristics-table.awk" "$dir/results.tsv" >"$dir/table.md"

wrong=$(awk -F '\t' 'NR > 1 && $5 == "WRONG"' "$dir/results.tsv")
if [ -n "$wrong" ]; then
  echo
  echo "heuristics: WRONG ANSWERS ($(printf '%s\n' "$wrong" | wc -l)):"
  printf '%s\n' "$wrong" | awk -F '\t' '{ printf "  WRONG %s %s: %s\n", $4, $1, $10 }'
  exit 1
fi
