#!/usr/bin/env bash
# The lookahead engine beside march_nh, tarvik -h 3, tarvik's default
# engine, minisat and cadical, all in one run, every instance run by every
# solver in turn (JOBS instances at a time), so that the figures share the
# machine's load:
#   3sat   uniform random 3-SAT at 4.26 clauses per variable, COUNT seeds
#          for each size of SIZES (gencnf --3sat), plus the uf250/uuf250
#          files of ../shared/bench; grouped by size and answer
#   ksat   uniform random 5-SAT (21.1) and 7-SAT (88) at the sizes of KSIZES
#   large  random 3-SAT with 100,000 variables at 3.0 and 3.3 clauses per
#          variable, seeds 1 .. LARGE
#   bench  every family of ../shared/bench: the lookahead and the default
#          engine, answers against the manifest
# Each group: the median processor seconds (user + sys) of each solver
# (a run that hit the limit counts as the limit, marked in "timeouts"),
# and the median per-instance ratio lookahead/march_nh (with and without
# double lookahead). Every tarvik model is checked by checkmodel and every
# answer compared with the others': a disagreement is printed as WRONG.
#   usage: scripts/engine-bench.sh [-B BUILD] [-M MARCH] [-o DIR] [-n COUNT]
#            [-s SIZES] [-k KSIZES] [-l LARGE] [-t SECS] [-j JOBS]
#            [-x SECTIONS] [-S SOLVERS]
#     -B  build folder with tarvik, gencnf, checkmodel (default build/release)
#     -M  march_nh binary (default: $MARCH_NH, else march_nh on PATH; none:
#         its column is left out)
#     -o  results folder (default build/engine-bench): table.txt and logs
#     -n  seeds per size (default 20)         -s  sizes (default "250 300 350")
#     -k  k-SAT sizes as k:n (default "5:80 7:50")
#         a size of -s as n:c, of -k as k:n:c, runs c seeds instead of -n
#     -l  seeds per large problem (default 1) -t  limit per run (default 120)
#     -j  instances at once (default 3)       -x  sections (default all four)
#     -S  the solvers of the 3sat and ksat sections, a quoted list of march
#         la la-nodl h3 default minisat cadical (default: all of them)
set -euo pipefail
usage() { sed -n 2,32p "$0"; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
march=${MARCH_NH:-$(command -v march_nh || true)}
dir=$root/build/engine-bench
count=20 sizes="250 300 350" ksizes="5:80 7:50" large=1 limit=120 jobs=3
sections="3sat ksat large bench"
chosen=
while getopts "B:M:o:n:s:k:l:t:j:x:S:h" opt; do
  case $opt in
  B) build=$OPTARG ;;
  M) march=$OPTARG ;;
  o) dir=$OPTARG ;;
  n) count=$OPTARG ;;
  s) sizes=$OPTARG ;;
  k) ksizes=$OPTARG ;;
  l) large=$OPTARG ;;
  t) limit=$OPTARG ;;
  j) jobs=$OPTARG ;;
  x) sections=$OPTARG ;;
  S) chosen=$OPTARG ;;
  h) usage; exit 0 ;;
  *) usage >&2; exit 1 ;;
  esac
done
build=$(cd "$build" && pwd)
for tool in tarvik gencnf checkmodel; do
  [ -x "$build/$tool" ] || { echo "engine-bench: $build/$tool is not built" >&2; exit 1; }
done
for tool in minisat cadical /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "engine-bench: $tool is not installed" >&2; exit 1; }
done
[ -z "$march" ] || [ -x "$march" ] || { echo "engine-bench: $march is not executable" >&2; exit 1; }
mkdir -p "$dir"/{gen,log,cwd,rows}
dir=$(cd "$dir" && pwd)
: >"$dir/expected"
bench=$root/../shared/bench
[ -f "$bench/MANIFEST.tsv" ] || bench=
table=$dir/table.txt
: >"$table"
say() { printf '%s\n' "$*" | tee -a "$table"; }
solvers="la la-nodl h3 default minisat cadical"
[ -z "$march" ] || solvers="march $solvers"
if [ -n "$chosen" ]; then
  solvers=$chosen
  case " $solvers " in *" march "*) [ -n "$march" ] || { echo "engine-bench: no march_nh for -S" >&2; exit 1; } ;; esac
fi

# One run: prints "status seconds nodes" (nodes: tarvik's "DPL called").
runOne() {
  local solver=$1 cnf=$2 tag=$3 cmd
  local log=$dir/log/$tag.$solver wd=$dir/cwd/$tag.$solver
  mkdir -p "$wd"
  case $solver in
  march) cmd=("$march" "$cnf") ;;
  la) cmd=("$build/tarvik" --engine=lookahead -t "$limit" --no-timetable "$cnf") ;;
  la-nodl) cmd=("$build/tarvik" --engine=lookahead --no-double-lookahead -t "$limit" --no-timetable "$cnf") ;;
  h3) cmd=("$build/tarvik" -h 3 -t "$limit" --no-timetable "$cnf") ;;
  default) cmd=("$build/tarvik" -t "$limit" --no-timetable "$cnf") ;;
  minisat) cmd=(minisat -verb=0 -cpu-lim="$limit" "$cnf") ;;
  cadical) cmd=(cadical -q -t "$limit" "$cnf") ;;
  esac
  (
    cd "$wd"
    ulimit -t $((limit + 5))
    exec timeout -s KILL $((2 * limit + 60)) /usr/bin/time -o "$log.time" -f '%U %S' "${cmd[@]}"
  ) >"$log.out" 2>&1 || true
  local secs status=UNKNOWN nodes=NA
  secs=$(tail -n 1 "$log.time" | awk 'NF == 2 { printf "%.3f", $1 + $2 }')
  if grep -qx 's SATISFIABLE\|SATISFIABLE' "$log.out"; then
    status=SAT
    case $solver in la | la-nodl | h3 | default)
      "$build/checkmodel" "$cnf" "$log.out" >/dev/null 2>&1 || status=BADMODEL ;;
    esac
  elif grep -qx 's UNSATISFIABLE\|UNSATISFIABLE' "$log.out"; then
    status=UNSAT
  fi
  case $solver in la | la-nodl | h3 | default)
    nodes=$(sed -n 's/.*DPL called \([0-9]*\) times.*/\1/p' "$log.out" | head -n 1) ;;
  esac
  printf '%s %s %s\n' "$status" "${secs:-NA}" "${nodes:-NA}"
}
export -f runOne
export build march dir limit

# Runs each instance of the list "group<TAB>tag<TAB>cnf" under the solvers
# given, one instance per job; a row per run goes to rows/tag.solver.
runList() {
  local list=$1
  shift
  export runSolvers="$*"
  # shellcheck disable=SC2016 # expanded by the inner shell
  while IFS=$'\t' read -r _ tag cnf; do printf '%s\0%s\0' "$tag" "$cnf"; done <"$list" |
    xargs -0 -n 2 -P "$jobs" bash -c '
    for s in $runSolvers; do runOne "$s" "$2" "$1" >"$dir/rows/$1.$s"; done' _
}

# The table of a list: groups in the order they first appear; within a
# group the instances' answer decides its subgroup (SAT or UNSAT).
summarise() {
  local list=$1
  shift
  local s
  while IFS=$'\t' read -r group tag cnf; do
    for s in "$@"; do
      [ -f "$dir/rows/$tag.$s" ] && printf '%s\t%s\t%s\t%s\n' "$group" "$tag" "$s" "$(cat "$dir/rows/$tag.$s")"
    done
  done <"$list" | awk -F '\t' -v limit="$limit" -v solvers="$*" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    {
      split($4, f, " ")
      if (!(($2) in grp)) { order[++ntags] = $2; grp[$2] = $1 }
      st[$2, $3] = f[1]; sec[$2, $3] = f[2] + 0
      if (f[1] != "SAT" && f[1] != "UNSAT") sec[$2, $3] = limit
      if (f[1] == "SAT" || f[1] == "UNSAT") {
        if ((($2) in ans) && ans[$2] != f[1]) wrong[$2] = 1
        ans[$2] = f[1]
      }
      if (f[1] == "BADMODEL") wrong[$2] = 1
    }
    END {
      ns = split(solvers, S, " ")
      hasMarch = S[1] == "march"
      printf "%-16s %4s", "group", "n"
      for (s = 1; s <= ns; s++) printf " %9s", S[s]
      if (hasMarch) printf " %8s %8s", "la/m", "nodl/m"
      printf " %9s\n", "timeouts"
      for (i = 1; i <= ntags; i++) {
        k = order[i]
        if (k in wrong) printf "WRONG: %s (%s)\n", k, grp[k]
        g = grp[k] " " ((k in ans) ? ans[k] : "open")
        if (!(g in seen)) { seen[g] = 1; gorder[++ng] = g }
        cnt[g]++; c = cnt[g]
        for (s = 1; s <= ns; s++) {
          V[g, s, c] = sec[k, S[s]]
          if (st[k, S[s]] != "SAT" && st[k, S[s]] != "UNSAT") to[g, s]++
        }
        if (hasMarch) {
          m = sec[k, "march"]; if (m < 0.005) m = 0.005
          R[g, c] = sec[k, "la"] / m; Q[g, c] = sec[k, "la-nodl"] / m
        }
      }
      for (j = 1; j <= ng; j++) {
        g = gorder[j]; n = cnt[g]
        printf "%-16s %4d", g, n
        tos = ""
        for (s = 1; s <= ns; s++) {
          delete A; for (c = 1; c <= n; c++) A[c] = V[g, s, c]
          printf " %9.3f", median(A, n)
          if (to[g, s]) tos = tos sprintf("%s:%d ", S[s], to[g, s])
        }
        if (hasMarch) {
          delete A; for (c = 1; c <= n; c++) A[c] = R[g, c]; printf " %8.2f", median(A, n)
          delete A; for (c = 1; c <= n; c++) A[c] = Q[g, c]; printf " %8.2f", median(A, n)
        }
        printf " %s\n", tos == "" ? "-" : tos
      }
    }' | tee -a "$table"
}

say "engine-bench: $(date -u '+%Y-%m-%d %H:%M UTC'), tarvik $build, march_nh ${march:-none}, limit ${limit}s, $jobs at once"
for section in $sections; do
  list=$dir/$section.list
  : >"$list"
  case $section in
  3sat)
    if [ -n "$bench" ]; then
      for f in "$bench"/uuf250/*.cnf "$bench"/uf250/*.cnf; do
        b=$(basename "$f" .cnf)
        awk '/^%/ { exit } { print }' "$f" >"$dir/gen/$b.cnf"
        printf 'bench-250\t%s\t%s\n' "$b" "$dir/gen/$b.cnf" >>"$list"
      done
    fi
    for nc in $sizes; do
      n=${nc%%:*} c=$count
      [ "$nc" = "$n" ] || c=${nc#*:}
      for ((seed = 1; seed <= c; seed++)); do
        f=$dir/gen/3sat-$n-$seed.cnf
        [ -f "$f" ] || "$build/gencnf" --3sat --vars "$n" --seed "$seed" --out "$f"
        printf '3sat-%s\t3sat-%s-%s\t%s\n' "$n" "$n" "$seed" "$f" >>"$list"
      done
    done
    ;;
  ksat)
    for kn in $ksizes; do
      k=${kn%%:*} n=${kn#*:} c=$count
      case $n in *:*) c=${n#*:} n=${n%%:*} ;; esac
      for ((seed = 1; seed <= c; seed++)); do
        f=$dir/gen/${k}sat-$n-$seed.cnf
        [ -f "$f" ] || "$build/gencnf" --uniform --k "$k" --vars "$n" --seed "$seed" --out "$f"
        printf '%ssat-%s\t%ssat-%s-%s\t%s\n' "$k" "$n" "$k" "$n" "$seed" "$f" >>"$list"
      done
    done
    ;;
  large)
    for ratio in 30 33; do
      for ((seed = 1; seed <= large; seed++)); do
        f=$dir/gen/large-$ratio-$seed.cnf
        [ -f "$f" ] || "$build/gencnf" --3sat --vars 100000 --clauses $((100000 * ratio / 10)) --seed "$seed" --out "$f"
        printf 'large-3.%s\tlarge-%s-%s\t%s\n' "${ratio#3}" "$ratio" "$seed" "$f" >>"$list"
      done
    done
    ;;
  bench)
    [ -n "$bench" ] || { say "bench: no ../shared/bench, skipped"; continue; }
    awk -F '\t' 'NR > 1 { print $1 "\t" $5 }' "$bench/MANIFEST.tsv" | sort |
      while IFS=$'\t' read -r rel expected; do
        fam=${rel%%/*} b=$(basename "$rel" .cnf)
        awk '/^%/ { exit } { print }' "$bench/$rel" >"$dir/gen/bench-$b.cnf"
        printf '%s\tbench-%s\t%s\n' "$fam" "$b" "$dir/gen/bench-$b.cnf" >>"$list"
        printf 'bench-%s %s\n' "$b" "$expected" >>"$dir/expected"
      done
    ;;
  *) echo "engine-bench: no section $section" >&2; exit 1 ;;
  esac
  say ""
  say "== $section"
  case $section in
  bench) run="la default" ;;
  large) run="${march:+march }la la-nodl cadical" ;;
  *) run=$solvers ;;
  esac
  # shellcheck disable=SC2086 # lists of words
  runList "$list" $run
  # shellcheck disable=SC2086
  summarise "$list" $run
  if [ "$section" = bench ]; then
    while read -r tag expected; do
      for s in $run; do
        got=$(cut -d ' ' -f 1 "$dir/rows/$tag.$s")
        case "$expected/$got" in
        SAT/UNSAT | UNSAT/SAT | */BADMODEL)
          say "WRONG: $tag $s answered $got, the manifest says $expected" ;;
        esac
      done
    done <"$dir/expected"
  fi
done
say ""
say "logs: $dir/log; table: $table"
