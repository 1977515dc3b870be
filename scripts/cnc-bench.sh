#!/usr/bin/env bash
# Benchmark of cube and conquer on random 3-SAT at 4.25 clauses per
# variable: for each size, the first COUNT satisfiable and the first COUNT
# unsatisfiable problems of tools/gencnf (seeds 1, 2, ...), and on each the
# wall time of the plain solvers (tarvik's default engine "tarvik", its
# lookahead engine "lookahead", cadical, minisat, and march_nh "march" as a
# peer when --march=PATH names its binary) and of tarvik-cnc with each
# conqueror on each number of cores, with the number of cubes. Prints one
# tab-separated line per run and a table of medians. Every model a plain
# solver prints is checked with tarvik --check-model (tarvik-cnc checks its
# own): one that does not hold is an ERROR, and makes the exit status 1.
#
# A problem's answer comes from the runs themselves: the first run that
# answers (tarvik-cnc checks its models, and says UNSAT only when every cube
# is refuted) classifies it, and once a size has COUNT problems of that
# answer, the rest of a problem of the same answer is skipped. Two runs that
# disagree make the problem WRONG: reported loudly, no further runs, the
# table of what was measured, exit 1. A run that
# reaches the limit is recorded as unsolved and counts as slower than the
# limit in the medians; a problem no run answered stays "?" and is tabled
# apart.
#
# With --append the results file is kept and extended: runs it already
# holds are not repeated, so several invocations (other sizes, cores,
# conquerors) add up to one table. --until=EPOCH starts no run after that
# time and cuts a running one there; a cut run is not recorded (it was not
# measured), so a later --append run does it. --plain-jobs=N runs up to N
# plain solvers on the same problem at once (each on one core; nothing else
# runs beside them). --cube-count=K is handed to tarvik-cnc (its default
# otherwise). --heuristic=H runs plain tarvik, the cuber and a tarvik
# conqueror with -h H (tarvik's default heuristic otherwise). --seeds=LIST runs only the problems of those seeds (the others
# keep their place among the first COUNT of their answer). --table prints the table of the results file only.
#   usage: scripts/cnc-bench.sh BUILD_DIR [--sizes="300 350"] [--count=N]
#          [--cores="1 4 8"] [--conquerors="cadical tarvik minisat"]
#          [--plain="tarvik lookahead cadical minisat march"] [--plain-jobs=N]
#          [--march=PATH]
#          [--limit=SECONDS] [--out=FILE] [--append] [--until=EPOCH]
#          [--cube-count=K] [--heuristic=H] [--seeds="3 5"] [--table]
#
# Columns: n, answer, seed, solver, cores, wall seconds ("-" when unsolved
# at the limit), cubes, status (SAT, UNSAT, UNKNOWN, TIMEOUT, ERROR), CPU
# seconds (user + system of the run and everything it waited for), limit,
# the machine's 1-minute load average when the run ended.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: scripts/cnc-bench.sh BUILD_DIR [options]}" && pwd) || exit 1
shift
sizes="300 350 400"
count=10
cores="1 4 8"
conquerors="cadical tarvik minisat"
plain="tarvik cadical minisat"
plainjobs=1
limit=3600
out=cnc-bench.tsv
append=0
until=""
tableonly=0
cubecount=()
heur=""
seedlist=""
march=""
for arg in "$@"; do
  case "$arg" in
  --sizes=*) sizes=${arg#*=} ;;
  --count=*) count=${arg#*=} ;;
  --cores=*) cores=${arg#*=} ;;
  --conquerors=*) conquerors=${arg#*=} ;;
  --plain=*) plain=${arg#*=} ;;
  --plain-jobs=*) plainjobs=${arg#*=} ;;
  --limit=*) limit=${arg#*=} ;;
  --out=*) out=${arg#*=} ;;
  --append) append=1 ;;
  --until=*) until=${arg#*=} ;;
  --cube-count=*) cubecount=("$arg") ;;
  --heuristic=*) heur=${arg#*=} ;;
  --seeds=*) seedlist=${arg#*=} ;;
  --table) tableonly=1 ;;
  --march=*) march=${arg#*=} ;;
  *) echo "unknown option $arg" >&2; exit 1 ;;
  esac
done
lastseed=0
for v in "$count" "$plainjobs" "$limit" ${until:+"$until"} ${heur:+"$heur"} $seedlist; do
  [[ "$v" =~ ^[0-9]+$ ]] || { echo "not a number: $v" >&2; exit 1; }
done
for v in $seedlist; do [ "$v" -le "$lastseed" ] || lastseed=$v; done
[ "$plainjobs" -ge 1 ] || { echo "--plain-jobs must be at least 1" >&2; exit 1; }
for s in $plain; do
  case $s in tarvik | lookahead | cadical | minisat) ;;
  march) [ -x "$march" ] || { echo "plain solver march needs --march=PATH of an executable" >&2; exit 1; } ;;
  *) echo "unknown plain solver $s" >&2; exit 1 ;;
  esac
done
for c in $conquerors; do
  case $c in tarvik | cadical | minisat) ;; *) echo "unknown conqueror $c" >&2; exit 1 ;; esac
done
dir=$(mktemp -d /tmp/tarvik-cnc-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
[ $append = 1 ] && [ -f "$out" ] || [ $tableonly = 1 ] || : >"$out"
touch "$out"
wrong=0

# The answer of problem n/seed from the runs recorded so far: SAT, UNSAT,
# WRONG (runs disagree) or "?".
answer_of() {
  awk -F'\t' -v n="$1" -v s="$2" '$1 == n && $3 == s && ($8 == "SAT" || $8 == "UNSAT") { a[$8] = 1 }
    END { print ("SAT" in a) && ("UNSAT" in a) ? "WRONG" : ("SAT" in a) ? "SAT" : ("UNSAT" in a) ? "UNSAT" : "?" }' "$out"
}

# Whether the run n/seed/solver/cores is recorded.
recorded() {
  awk -F'\t' -v n="$1" -v s="$2" -v p="$3" -v j="$4" '$1 == n && $3 == s && $4 == p && $5 == j { f = 1 } END { exit !f }' "$out"
}

# Seconds left before --until, or the limit when there is none.
budget() {
  if [ -z "$until" ]; then
    echo "$limit"
  else
    local left=$((until - $(date +%s)))
    echo $((left < limit ? left : limit))
  fi
}

# One run: n seed name cores answer command... Appends its line to the
# results unless --until cut it before the limit.
run() {
  local n=$1 seed=$2 name=$3 j=$4 known=$5
  shift 5
  local lim st wall cpu status cubes tag=$dir/$name-$j-$BASHPID
  lim=$(budget)
  [ "$lim" -gt 0 ] || return 0
  /usr/bin/time -f '%e %U %S' -o "$tag.time" timeout -k 10 "$lim" "$@" >"$tag.out" 2>/dev/null
  st=$?
  read -r wall cpu < <(awk 'END { printf "%.2f %.2f\n", $1, $2 + $3 }' "$tag.time")
  case $st in
  10) status=SAT ;;
  20) status=UNSAT ;;
  124 | 137) status=TIMEOUT ;;
  0) status=UNKNOWN ;;
  *) status=ERROR ;;
  esac
  if [ $status = TIMEOUT ] && [ "$lim" -lt "$limit" ]; then
    echo "cut by --until: n=$n seed $seed $name on $j (not recorded)" >&2
    return 0
  fi
  [ $status = TIMEOUT ] && wall=-
  # a plain solver's model must satisfy the problem ($p of problem_runs)
  if [ $status = SAT ] && [[ $name == plain-* ]]; then
    if [ "$name" = plain-minisat ]; then
      sed -n '2s/^/v /p' "$dir/plain-minisat-1-model" >"$tag.v" 2>/dev/null
    else
      grep '^v ' "$tag.out" >"$tag.v"
    fi
    if ! "$build/tarvik" --check-model="$tag.v" "$p" >"$tag.check"; then
      echo "WRONG MODEL: n=$n seed $seed $name: $(tail -n 1 "$tag.check")" >&2
      status=ERROR
      : >"$dir/wrong" # run may be a background job: the mark outlives it
    fi
  fi
  cubes=$(awk '/^c Cubes: / { print $3 }' "$tag.out")
  read -r load _ </proc/loadavg
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$known" "$seed" "$name" "$j" \
    "$wall" "${cubes:--}" "$status" "$cpu" "$limit" "$load" | tee -a "$out"
}

# Whether to start another run now.
in_time() { [ -z "$until" ] || [ "$(date +%s)" -lt "$until" ]; }

# The runs of problem n/seed, plain ones first (up to --plain-jobs at a
# time), until all are recorded or its answer turns out to be one the size
# has enough of (full_sat, full_unsat).
problem_runs() {
  local n=$1 seed=$2 p=$3 a s c j
  a=$(answer_of "$n" "$seed")
  for s in $plain; do
    recorded "$n" "$seed" "plain-$s" 1 && continue
    in_time || return 0
    while [ "$(jobs -rp | wc -l)" -ge "$plainjobs" ]; do wait -n; done
    case $s in
    tarvik) run "$n" "$seed" plain-tarvik 1 "$a" "$build/tarvik" --no-timetable ${heur:+-h "$heur"} "$p" & ;;
    lookahead) run "$n" "$seed" plain-lookahead 1 "$a" "$build/tarvik" --engine=lookahead --no-timetable "$p" & ;;
    cadical) run "$n" "$seed" plain-cadical 1 "$a" cadical -q "$p" & ;;
    minisat) run "$n" "$seed" plain-minisat 1 "$a" minisat -verb=0 "$p" "$dir/plain-minisat-1-model" & ;;
    march) run "$n" "$seed" plain-march 1 "$a" "$march" "$p" & ;;
    esac
    [ "$plainjobs" -gt 1 ] || wait
  done
  wait
  for c in $conquerors; do
    for j in $cores; do
      a=$(answer_of "$n" "$seed")
      [ "$a" = SAT ] && [ "$full_sat" = 1 ] && return 0
      [ "$a" = UNSAT ] && [ "$full_unsat" = 1 ] && return 0
      recorded "$n" "$seed" "cnc-$c" "$j" && continue
      in_time || return 0
      run "$n" "$seed" "cnc-$c" "$j" "$a" "$build/tarvik-cnc" --jobs="$j" --conqueror="$c" "${cubecount[@]}" ${heur:+--heuristic="$heur"} "$p"
    done
  done
}

for n in $sizes; do
  [ $tableonly = 1 ] && break
  sat=0 unsat=0 seed=0
  while { [ $sat -lt "$count" ] || [ $unsat -lt "$count" ]; } && in_time; do
    seed=$((seed + 1))
    full_sat=$((sat >= count)) full_unsat=$((unsat >= count))
    a=$(answer_of "$n" "$seed")
    if { [ "$a" = SAT ] && [ $full_sat = 1 ]; } || { [ "$a" = UNSAT ] && [ $full_unsat = 1 ]; }; then continue; fi
    if [ -n "$seedlist" ] && [[ " $seedlist " != *" $seed "* ]]; then
      # Not to be run now, but it takes its place among the problems.
      case $a in SAT) sat=$((sat + 1)) ;; UNSAT) unsat=$((unsat + 1)) ;; esac
      [ "$seed" -lt "$lastseed" ] || break
      continue
    fi
    p="$dir/3sat-$n-$seed.cnf"
    "$build/gencnf" --shape 3sat --vars "$n" --clauses "$(awk -v n="$n" 'BEGIN { printf "%d", 4.25 * n + 0.5 }')" --seed "$seed" --out "$p"
    problem_runs "$n" "$seed" "$p"
    rm -f "$p"
    case $(answer_of "$n" "$seed") in
    SAT) sat=$((sat + 1)) ;;
    UNSAT) unsat=$((unsat + 1)) ;;
    WRONG)
      echo "WRONG: runs on n=$n seed $seed disagree" >&2
      wrong=1
      break 2
      ;;
    esac
  done
done

# Medians by size, answer, solver and cores over the first COUNT problems
# of each answer and size (unsolved runs count as slower than the limit;
# a median among them prints as ">limit").
echo
echo "n	answer	solver	cores	solved/runs	median_s	median_cpu_s	median_cubes"
cat >"$dir/table.awk" <<'TABLE'
  BEGIN { UNSOLVED = 1e300 }
  { rows[NR] = $0; if ($8 == "SAT" || $8 == "UNSAT") ans[$1, $3, $8] = 1
    if ($10 + 0 > limit) limit = $10 + 0 }
  END {
    for (r = 1; r <= NR; r++) {
      split(rows[r], f, "\t"); p = f[1] SUBSEP f[3]
      a = ((p, "SAT") in ans) ? (((p, "UNSAT") in ans) ? "WRONG" : "SAT") : ((p, "UNSAT") in ans) ? "UNSAT" : "?"
      seeds[f[1], a, f[3]] = 1
      key = f[1] "\t" a "\t" f[4] "\t" f[5]
      if (!(key in runs)) keys[++nk] = key
      runs[key]++; m = runs[key]; seedOf[key, m] = f[3]
      solvedRun[key, m] = solved(f[8]); wall[key, m] = f[6]; cpu[key, m] = f[9]; cubes[key, m] = f[7]
    }
    # The problems of each size and answer in the table: the first COUNT seeds.
    for (k in seeds) { split(k, s, SUBSEP); all[s[1], s[2]] = all[s[1], s[2]] " " s[3] }
    for (k in all) {
      nn = split(all[k], v, " "); median(v, nn); split(k, ka, SUBSEP)
      for (i = 1; i <= nn && (i <= count || ka[2] == "?"); i++) chosen[k, v[i]] = 1
    }
    for (q = 1; q <= nk; q++) {
      key = keys[q]; split(key, g, "\t"); ns = nr = nt = nc = 0
      for (m = 1; m <= runs[key]; m++) {
        if (!((g[1], g[2], seedOf[key, m]) in chosen)) continue
        nr++
        if (solvedRun[key, m]) { ns++; t[nr] = wall[key, m] + 0; u[nr] = cpu[key, m] + 0 }
        else { t[nr] = UNSOLVED; u[nr] = UNSOLVED }
        if (cubes[key, m] != "-") cc[++nc] = cubes[key, m] + 0
      }
      if (nr == 0) continue
      print key "\t" ns "/" nr "\t" fmtTime(median(t, nr)) "\t" fmtTime(median(u, nr)) "\t" fmtCount(median(cc, nc))
    }
  }
TABLE
awk -F'\t' -v count="$count" -f "$here/bench-common.awk" -f "$dir/table.awk" "$out" | sort -t$'\t' -k1,1n -k2,2 -k3,3 -k4,4n
[ $wrong = 0 ] && [ ! -e "$dir/wrong" ]
