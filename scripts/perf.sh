#!/usr/bin/env bash
# The cost of tarvik's search beside minisat and cadical, all in one run:
#   3sat    random 3-SAT at 250 variables: the four uf250 and uuf250 instances
#           of ../shared/bench and COUNT generated ones (gencnf --3sat, 4.26
#           clauses per variable, seeds 1..COUNT), grouped by answer; median
#           processor seconds per solver and the median per-instance ratio
#           tarvik/minisat
#   growth  callgrind instructions per branch (Ir / "DPL called") on
#           uuf250-01 and on one generated UNSAT problem for each variable
#           count of SIZES (the first seed that minisat finds UNSAT)
#   setup   bmc-ibm-12: tarvik's set-up time, and each solver's whole run
#   memory  random 3-SAT at 10^5 variables: tarvik's set-up time and RSS,
#           and the peak RSS of minisat and cadical solving it
#   usage: scripts/perf.sh [-B BUILD] [-A BUILD] [-o DIR] [-n COUNT] [-j JOBS]
#                          [-t SECONDS] [-g SIZES] [-c SECONDS] [-s SECTIONS]
#     -B  build directory holding tarvik, gencnf, checkmodel (build/release)
#     -A  a second build whose tarvik runs beside the first as "before"
#     -o  results directory (default build/perf): table.txt and every log
#     -n  generated problems per answer group is about COUNT/2 (default 100)
#     -j  runs at once (default 4)
#     -t  processor-time limit per solver run (default 120); a run that
#         reaches it counts with the limit as its time, marked in the table
#     -g  variable counts of the growth table (default "100 150 200 250 300")
#     -c  tarvik's own -t under callgrind (default 0: run to the end); a run
#         it stops gives a partial per-branch figure, marked "partial"
#     -s  sections to run, a quoted list (default "3sat growth setup memory")
#   Every tarvik model is checked by checkmodel and every answer compared
#   with minisat's and cadical's; a disagreement is printed as WRONG.
set -euo pipefail
usage() { sed -n 2,27p "$0"; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
before=
dir=$root/build/perf
count=100
jobs=4
limit=120
sizes="100 150 200 250 300"
cglimit=0
sections="3sat growth setup memory"
while getopts "B:A:o:n:j:t:g:c:s:h" opt; do
  case $opt in
    B) build=$OPTARG ;;
    A) before=$OPTARG ;;
    o) dir=$OPTARG ;;
    n) count=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) limit=$OPTARG ;;
    g) sizes=$OPTARG ;;
    c) cglimit=$OPTARG ;;
    s) sections=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# = 0 ] || { usage >&2; exit 1; }
for n in "$count" "$jobs" "$limit" "$cglimit"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "perf: counts are whole numbers" >&2; exit 1; }
done
build=$(cd "$build" && pwd)
for tool in tarvik gencnf checkmodel; do
  [ -x "$build/$tool" ] || { echo "perf: $build/$tool is not built" >&2; exit 1; }
done
if [ -n "$before" ]; then
  before=$(cd "$before" && pwd)
  [ -x "$before/tarvik" ] || { echo "perf: $before/tarvik is not built" >&2; exit 1; }
fi
for tool in minisat cadical valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "perf: $tool is not installed" >&2; exit 1; }
done
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
bench=$root/../shared/bench
[ -f "$bench/MANIFEST.tsv" ] || bench=
table=$dir/table.txt
: >"$table"
say() { printf '%s\n' "$*" | tee -a "$table"; }
solvers=(tarvik minisat cadical)
[ -z "$before" ] || solvers=(tarvik before minisat cadical)

# One solver run in its own working directory: prints status, processor
# seconds (user+sys), peak RSS in KB, tarvik's branches and init seconds.
# Judged against the other solvers later; tarvik's models are checked here.
runOne() {
  local solver=$1 cnf=$2 tag=$3 cap=$4
  shift 4
  local log=$dir/log/$tag.$solver wd=$dir/cwd/$tag.$solver cmd
  mkdir -p "$wd"
  case $solver in
    tarvik) cmd=("$build/tarvik" "$@" "$cnf") ;;
    before) cmd=("$before/tarvik" "$@" "$cnf") ;;
    minisat) cmd=(minisat -verb=0 "$cnf") ;;
    cadical) cmd=(cadical -q "$cnf") ;;
  esac
  (
    cd "$wd"
    ulimit -t "$cap"
    exec timeout -s KILL $((4 * cap + 60)) \
      /usr/bin/time -o "$log.time" -f '%U %S %M' "${cmd[@]}"
  ) >"$log.out" 2>&1 || true
  local status=ERROR secs rss branches=NA init=NA
  read -r secs rss < <(tail -n 1 "$log.time" | awk 'NF == 3 { printf "%.2f %d\n", $1 + $2, $3 }')
  if grep -qx 's SATISFIABLE\|SATISFIABLE' "$log.out"; then
    status=SAT
    if [ "$solver" = tarvik ] || [ "$solver" = before ]; then
      "$build/checkmodel" "$cnf" "$log.out" >/dev/null 2>&1 || status=BADMODEL
    fi
  elif grep -qx 's UNSATISFIABLE\|UNSATISFIABLE' "$log.out"; then
    status=UNSAT
  elif awk -v s="${secs:-0}" -v l="$cap" 'BEGIN { exit !(s >= 0.95 * l) }' ||
    grep -qx 's UNKNOWN' "$log.out"; then
    status=TIMEOUT
  fi
  if [ "$solver" = tarvik ] || [ "$solver" = before ]; then
    branches=$(sed -n 's/.*DPL called \([0-9]*\) times.*/\1/p' "$log.out" | head -n 1)
    init=$(sed -n 's/^c Init time: \([0-9.]*\) cpu sec\.$/\1/p' "$log.out" | head -n 1)
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$status" "${secs:-NA}" "${rss:-NA}" \
    "${branches:-NA}" "${init:-NA}"
}

# Runs every job line "tag<TAB>solver<TAB>cnf" of file $1, $jobs at once,
# with the options that follow; rows go to $dir/rows/tag.solver.
runAll() {
  local list=$1
  shift
  export -f runOne
  export build before dir limit
  export runopts="$*"
  # shellcheck disable=SC2016 # expanded by the inner shell
  while IFS=$'\t' read -r tag solver cnf; do
    printf '%s\0%s\0%s\0' "$tag" "$solver" "$cnf"
  done <"$list" | xargs -0 -n 3 -P "$jobs" bash -c \
    'runOne "$2" "$3" "$1" "$limit" $runopts >"$dir/rows/$1.$2"' _ ||
    xargs_failed=1
}

mkdir -p "$dir/log" "$dir/cwd" "$dir/rows" "$dir/gen"
say "perf: $(date -u '+%Y-%m-%d %H:%M UTC'), tarvik $build${before:+, before $before}, limit ${limit}s, $jobs at once"

# A copy cut at SATLIB's "%" trailer for every solver (the peers stop there
# anyway; tarvik reads it as it is).
cutCopy() {
  local src=$1 dst=$2
  awk '/^%/ { exit } { print }' "$src" >"$dst"
}

# Median per-instance ratio and medians of seconds, per group. Reads rows
# "group tag solver status seconds ...".
summarise() {
  awk -F '\t' -v limit="$limit" -v solvers="${solvers[*]}" '
    { key = $2; grp[key] = $1; st[key, $3] = $4; sec[key, $3] = $5 }
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      ns = split(solvers, S, " ")
      printf "%-8s %5s", "group", "n"
      for (s = 1; s <= ns; s++) printf " %10s", S[s] " s"
      printf " %14s", "tarvik/minisat"
      if (ns == 4) printf " %14s", "before/minisat"
      printf " %8s\n", "timeouts"
      ng = split("SAT UNSAT", G, " ")
      for (g = 1; g <= ng; g++) {
        n = 0; t = 0; delete R; delete Q
        delete V
        for (k in grp) {
          if (grp[k] != G[g]) continue
          n++
          for (s = 1; s <= ns; s++) {
            x = sec[k, S[s]]; if (st[k, S[s]] == "TIMEOUT") { x = limit; t++ }
            V[s, n] = x
          }
          m = sec[k, "minisat"] + 0; if (m < 0.01) m = 0.01
          a = sec[k, "tarvik"] + 0; if (st[k, "tarvik"] == "TIMEOUT") a = limit
          R[n] = a / m
          if (ns == 4) { b = sec[k, "before"] + 0; if (st[k, "before"] == "TIMEOUT") b = limit; Q[n] = b / m }
        }
        if (!n) continue
        printf "%-8s %5d", G[g], n
        for (s = 1; s <= ns; s++) { delete A; for (i = 1; i <= n; i++) A[i] = V[s, i]; printf " %10.2f", median(A, n) }
        printf " %14.2f", median(R, n)
        if (ns == 4) printf " %14.2f", median(Q, n)
        printf " %8d\n", t
      }
    }'
}

xargs_failed=0
for section in $sections; do
  case $section in
  3sat)
    say ""
    say "== random 3-SAT, 250 variables (bench uf250/uuf250 and $count generated, 1065 clauses each)"
    list=$dir/3sat.jobs
    : >"$list"
    if [ -n "$bench" ]; then
      for f in "$bench"/uf250/*.cnf "$bench"/uuf250/*.cnf; do
        [ -f "$f" ] || continue
        b=$(basename "$f" .cnf)
        cutCopy "$f" "$dir/gen/$b.cnf"
        for s in "${solvers[@]}"; do printf 'bench-%s\t%s\t%s\n' "$b" "$s" "$dir/gen/$b.cnf" >>"$list"; done
      done
    fi
    for i in $(seq 1 "$count"); do
      f=$dir/gen/r250-$i.cnf
      [ -s "$f" ] || "$build/gencnf" --3sat --vars 250 --seed "$i" --out "$f"
      for s in "${solvers[@]}"; do printf 'gen-%s\t%s\t%s\n' "$i" "$s" "$f" >>"$list"; done
    done
    runAll "$list"
    # Group by the references' answer; a tarvik answer against it is WRONG.
    rows=$dir/3sat.rows
    : >"$rows"
    while IFS=$'\t' read -r tag solver cnf; do
      [ "$solver" = minisat ] || continue
      ref=$(cut -f1 "$dir/rows/$tag.minisat")
      [ "$ref" = SAT ] || [ "$ref" = UNSAT ] || ref=$(cut -f1 "$dir/rows/$tag.cadical")
      for s in "${solvers[@]}"; do
        r=$(cat "$dir/rows/$tag.$s")
        st=${r%%$'\t'*}
        if [ "$st" != TIMEOUT ] && [ "$st" != "$ref" ]; then
          say "WRONG: $s on $tag says $st, the references $ref"
        fi
        printf '%s\t%s\t%s\t%s\n' "$ref" "$tag" "$s" "$r" >>"$rows"
      done
    done <"$list"
    summarise <"$rows" | tee -a "$table"
    ;;
  growth)
    say ""
    say "== instructions per branch (callgrind Ir / DPL called)"
    printf '%-20s %6s %10s %16s %14s %s\n' problem vars branches Ir Ir/branch note | tee -a "$table"
    list=$dir/growth.jobs
    : >"$list"
    if [ -n "$bench" ] && [ -f "$bench/uuf250/uuf250-01.cnf" ]; then
      printf 'uuf250-01\t%s\n' "$bench/uuf250/uuf250-01.cnf" >>"$list"
    fi
    for n in $sizes; do
      for seed in $(seq 1 60); do
        f=$dir/gen/unsat$n-$seed.cnf
        [ -s "$f" ] || "$build/gencnf" --3sat --vars "$n" --seed "$seed" --out "$f"
        if minisat -verb=0 "$f" >/dev/null 2>&1; then :; else
          [ $? = 20 ] && { printf 'u%s-s%s\t%s\n' "$n" "$seed" "$f" >>"$list"; break; }
        fi
      done
    done
    cgOne() {
      local tag=$1 f=$2 bin=$3 label=$4 wd=$dir/cwd/cg-$1-$4
      mkdir -p "$wd"
      local opt=()
      [ "$cglimit" = 0 ] || opt=(-t "$cglimit")
      (cd "$wd" && valgrind --tool=callgrind --callgrind-out-file="$wd/cg.out" \
        "$bin" "${opt[@]}" "$f" >"$wd/out" 2>"$wd/err") || true
      local ir br note=
      ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$wd/err")
      br=$(sed -n 's/.*DPL called \([0-9]*\) times.*/\1/p' "$wd/out" | head -n 1)
      grep -q "Timed out" "$wd/out" && note=partial
      printf '%s\t%s\t%s\t%s\t%s\n' "$tag" "$label" "${br:-NA}" "${ir:-NA}" "$note" >"$dir/rows/cg-$tag-$label"
    }
    export -f cgOne
    export cglimit dir # dir too: runAll, which exports it, may not have run
    {
      while IFS=$'\t' read -r tag f; do
        printf '%s\0%s\0%s\0%s\0' "$tag" "$f" "$build/tarvik" tarvik
        [ -z "$before" ] || printf '%s\0%s\0%s\0%s\0' "$tag" "$f" "$before/tarvik" before
      done <"$list"
    } | xargs -0 -n 4 -P "$jobs" bash -c 'cgOne "$@"' _
    while IFS=$'\t' read -r tag f; do
      v=$(awk '/^p cnf/ { print $3; exit }' "$f")
      for label in tarvik before; do
        [ -f "$dir/rows/cg-$tag-$label" ] || continue
        IFS=$'\t' read -r _ _ br ir note <"$dir/rows/cg-$tag-$label"
        per=NA
        [ "$br" = NA ] || [ "$ir" = NA ] || [ "$br" = 0 ] || per=$((ir / br))
        printf '%-20s %6s %10s %16s %14s %s\n' "$tag${before:+ ($label)}" "$v" "$br" "$ir" "$per" "$note"
      done
    done <"$list" | tee -a "$table"
    ;;
  setup)
    say ""
    say "== bmc-ibm-12: set-up and whole run"
    f=${bench:+$bench/bmc/bmc-ibm-12.cnf}
    if [ -z "$f" ] || [ ! -f "$f" ]; then
      say "(no ../shared/bench/bmc/bmc-ibm-12.cnf: skipped)"
      continue
    fi
    list=$dir/setup.jobs
    : >"$list"
    for s in "${solvers[@]}"; do printf 'bmc12\t%s\t%s\n' "$s" "$f" >>"$list"; done
    runAll "$list"
    # The heuristic number 6 does not exist: the run ends right after set-up.
    : >"$list"
    printf 'bmc12-setup\ttarvik\t%s\n' "$f" >>"$list"
    [ -z "$before" ] || printf 'bmc12-setup\tbefore\t%s\n' "$f" >>"$list"
    runAll "$list" -h 6
    printf '%-10s %8s %10s %10s %12s\n' solver status seconds set-up "set-up RSS" | tee -a "$table"
    for s in "${solvers[@]}"; do
      IFS=$'\t' read -r st secs _ _ init <"$dir/rows/bmc12.$s"
      su=- srss=-
      if [ -f "$dir/rows/bmc12-setup.$s" ]; then
        IFS=$'\t' read -r _ _ srss _ su <"$dir/rows/bmc12-setup.$s"
        srss="$((srss / 1024)) MB"
      fi
      printf '%-10s %8s %10s %10s %12s\n' "$s" "$st" "$secs" "$su" "$srss"
    done | tee -a "$table"
    ;;
  memory)
    say ""
    peercap=20
    [ "$limit" -ge "$peercap" ] || peercap=$limit
    say "== random 3-SAT, 100000 variables (426000 clauses): tarvik's set-up; the peers' peak RSS in ${peercap}s"
    f=$dir/gen/r100000.cnf
    [ -s "$f" ] || "$build/gencnf" --3sat --vars 100000 --seed 1 --out "$f"
    list=$dir/memory.jobs
    # One at a time: each run may hold gigabytes, on a shared machine.
    alljobs=$jobs
    jobs=1
    : >"$list"
    printf 'm100k-setup\ttarvik\t%s\n' "$f" >>"$list"
    [ -z "$before" ] || printf 'm100k-setup\tbefore\t%s\n' "$f" >>"$list"
    runAll "$list" -h 6
    # The peers cannot solve it (random 3-SAT at the threshold): their peak
    # RSS within a short run stands beside tarvik's set-up.
    : >"$list"
    for s in minisat cadical; do printf 'm100k\t%s\t%s\n' "$s" "$f" >>"$list"; done
    alllimit=$limit
    limit=$peercap
    runAll "$list"
    limit=$alllimit
    jobs=$alljobs
    printf '%-10s %8s %10s %10s %12s\n' solver status seconds set-up "peak RSS" | tee -a "$table"
    for s in "${solvers[@]}"; do
      row=$dir/rows/m100k.$s
      [ "$s" = tarvik ] || [ "$s" = before ] && row=$dir/rows/m100k-setup.$s
      IFS=$'\t' read -r st secs rss _ init <"$row"
      [ "$s" = tarvik ] || [ "$s" = before ] && st="set-up"
      printf '%-10s %8s %10s %10s %12s\n' "$s" "$st" "$secs" "$init" "$((rss / 1024)) MB"
    done | tee -a "$table"
    ;;
  *)
    echo "perf: unknown section $section" >&2
    exit 1
    ;;
  esac
done
[ "$xargs_failed" = 0 ] || echo "perf: some runs failed to start" >&2
echo
echo "perf: table in $table"
