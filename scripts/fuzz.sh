#!/usr/bin/env bash
# Differential driver: tarvik over seeded problems (every gencnf shape, and
# mutations of ../shared/bench files when that folder exists) under the options
# that change the search, with both engines (the lookahead engine also on
# uniform random 3- to 7-SAT), answers compared with cadical (and minisat on a
# sample), every model checked by checkmodel, the DRAT proof of every
# unsatisfiable answer (--proof) checked by checkproof and, when
# ../shared/third_party/drat-trim is beside the clone, by drat-trim backward
# and forward (-f), a lemma that passes only by RAT on a literal other than
# its first counting as rejected. Each failure keeps its CNF, its command
# line, its output (and proof) and the reason in the failure folder.
#   usage: scripts/fuzz.sh FIRST_SEED LAST_SEED [options]      (-h: this text)
#     -b BIN    solver binary (default build/release/tarvik)
#     -B KIND   release | sanitize | checked: the binary of build/KIND
#     -g DIR    folder of gencnf and checkmodel (default: the binary's folder)
#     -j N      seeds run in parallel (default: the number of processors)
#     -l SECS   processor-time limit per run, given to tarvik as -t; a run
#               still alive after 4*SECS+30 s of wall time is a hang (default 10)
#     -o DIR    failure folder (default fuzz-out)
#     -m N      minisat also answers every N-th seed (default 5; 0: never)
#     -n N      solver runs per seed: 9 (default) or fewer, for short slices:
#               runs 0-6 the default engine, 7 and 8 the lookahead engine
#     -s SET    the problems: mixed (default; the shapes above at small sizes;
#               run 8 on uniform random k-SAT) or 3sat (uniform random 3-SAT
#               of 100 to 250 variables, 4.20 to 4.50 clauses per variable:
#               hard enough that the search goes deep, about two in three
#               unsatisfiable; every run on it)
# Failures: a wrong answer, a model that does not satisfy the input, a proof
# that a checker rejects (or does not finish in 4*SECS+30 s), an exit
# status other than 10/20 (or 0 with "s UNKNOWN" after a time-out), a crash or
# a hang, a sanitizer report, a "c FATAL" or "FATAL ERROR" line. The same seeds
# give the same problems and options. Last line: "N runs, M failures".
set -uo pipefail

usage() { sed -n 2,32p "$0"; }
# shellcheck source=scripts/drat-verdict.sh
. "$(dirname "$0")/drat-verdict.sh"

# ------------------------------------------------------------ one seed
# Everything below is run by the worker for one seed (internal mode --one).
SHAPES=(ksat layered dup equiv xor pigeon colour binary-heavy)
MAXVARS=(60 80 50 80 60 30 75 120) # largest size drawn per shape
RATIO=(430 280 525 300 370 0 0 140) # gencnf's clauses per variable, x100
RSEEDS=(0 1 7 4242 99991)
FLAGS=(-e -hyp -ppb -lpb -cpb)
LAFLAGS=(--no-double-lookahead --no-local-learning --no-necessary --jump-depth=3)
KMAXVARS=(0 0 0 120 70 45 32 26) # uniform k-SAT: largest size drawn per k
KRATIO=(0 0 0 426 993 2110 4340 8800)

# A 32-bit hash of the seed and a salt, so draws do not follow the seed.
mix() {
  local x=$((($1 * 2654435761 + $2 * 40503 + 12345) & 0xffffffff))
  x=$(((x ^ (x >> 15)) * 2246822519 & 0xffffffff))
  echo $(((x ^ (x >> 13)) & 0x7fffffff))
}

# Small bench files (one per line), the ones the reference solvers finish at
# once, in a fixed order.
bench_list() {
  local manifest="$BENCH/MANIFEST.tsv"
  [ -f "$manifest" ] || return 0
  awk -F'\t' 'NR > 1 && $3 <= 250 && $4 <= 1200 && $6 < 0.2 { print $1 }' \
    "$manifest" | sort
}

# Writes the problem of the seed to f.cnf and its description to what.
make_problem() {
  local seed=$1 nkinds=${#SHAPES[@]}
  if [ "$SET" = 3sat ]; then
    local vars=$((100 + $(mix "$seed" 2) % 151))
    local args=(--seed "$seed" --shape 3sat --vars "$vars"
      --clauses $((vars * (420 + $(mix "$seed" 3) % 31) / 100)))
    "$TOOLS/gencnf" "${args[@]}" --out f.cnf
    echo "gencnf ${args[*]}" >what
    return
  fi
  [ -n "$BENCHFILES" ] && nkinds=$((nkinds + 1))
  local kind=$((seed % nkinds))
  if [ "$kind" -eq "${#SHAPES[@]}" ]; then
    local files
    mapfile -t files <<<"$BENCHFILES"
    local pick=${files[$(($(mix "$seed" 1) % ${#files[@]}))]}
    "$TOOLS/gencnf" --mutate "$BENCH/$pick" --seed "$seed" --out f.cnf
    echo "mutation of bench/$pick, seed $seed" >what
    return
  fi
  local shape=${SHAPES[$kind]} max=${MAXVARS[$kind]} ratio=${RATIO[$kind]}
  local vars=$((2 + $(mix "$seed" 2) % (max - 1)))
  local args=(--seed "$seed" --shape "$shape" --vars "$vars")
  # One problem in three leaves the threshold: from very few clauses to twice
  # the default number.
  if [ "$ratio" -gt 0 ] && [ $(($(mix "$seed" 3) % 3)) -eq 0 ]; then
    local clauses=$((1 + vars * ratio * ($(mix "$seed" 4) % 200) / 10000))
    args+=(--clauses "$clauses")
  fi
  "$TOOLS/gencnf" "${args[@]}" --out f.cnf
  echo "gencnf ${args[*]}" >what
}

# The second problem of a seed, for the lookahead engine's last run:
# uniform random k-SAT, k from 3 to 7, one in three off the threshold.
make_kproblem() {
  local seed=$1 k=$((3 + $(mix "$1" 5) % 5))
  local vars=$((k + $(mix "$seed" 6) % (KMAXVARS[k] - k)))
  local args=(--seed "$seed" --shape uniform --k "$k" --vars "$vars")
  if [ $(($(mix "$seed" 7) % 3)) -eq 0 ]; then
    args+=(--clauses $((1 + vars * KRATIO[k] * ($(mix "$seed" 8) % 200) / 10000)))
  fi
  "$TOOLS/gencnf" "${args[@]}" --out f.cnf
  echo "gencnf ${args[*]}" >what
}

# The options of run i of the seed: heuristic i (run 6: the defaults), a
# subset of the switches that walks through all 32 as the seed grows, and a
# random seed from a short list. Runs 7 and 8: the lookahead engine with a
# subset of its switches that walks through all 16.
run_options() {
  local seed=$1 i=$2
  if [ "$i" -ge 7 ]; then
    local opts=(--engine=lookahead) bits=$(((seed + 3 * i) % 16)) k
    for k in 0 1 2 3; do
      [ $(((bits >> k) & 1)) -eq 1 ] && opts+=("${LAFLAGS[$k]}")
    done
    echo "${opts[*]}"
    return 0
  fi
  [ "$i" -ge 6 ] && return 0
  local opts=(-h "$i")
  local bits=$(((seed + 7 * i) % 32)) k
  for k in 0 1 2 3 4; do
    [ $(((bits >> k) & 1)) -eq 1 ] && opts+=("${FLAGS[$k]}")
  done
  local r=${RSEEDS[$(((seed / 32 + i) % ${#RSEEDS[@]}))]}
  [ "$r" -ne 0 ] && opts+=(-r "$r")
  echo "${opts[*]}"
}

# Answer of a reference solver: 10, 20, or 0 when it gave none in time.
reference() {
  local status
  case "$1" in
  cadical) timeout -k 2 $((4 * LIMIT + 30)) cadical -q -t "$((2 * LIMIT))" f.cnf >/dev/null 2>&1 ;;
  minisat) timeout -k 2 $((4 * LIMIT + 30)) minisat -cpu-lim="$((2 * LIMIT))" f.cnf >/dev/null 2>&1 ;;
  esac
  status=$?
  case $status in 10 | 20) echo $status ;; *) echo 0 ;; esac
}

# Saves the failing run: problem, command line, output and reason.
save_failure() {
  local seed=$1 i=$2 reason=$3 opts=$4
  local dest="$OUT/seed-$seed-run-$i"
  mkdir -p "$dest"
  cp f.cnf "$dest/problem.cnf"
  cp out "$dest/stdout"
  cp err "$dest/stderr"
  cp what "$dest/what"
  [ -f p.drat ] && cp p.drat "$dest/proof.drat"
  echo "$SOLVER -t $LIMIT --proof=proof.drat $opts problem.cnf" >"$dest/command"
  echo "$reason" >"$dest/reason"
  echo "FAIL seed $seed run $i: $reason ($SOLVER -t $LIMIT $opts; $(cat what))" >&2
}

# Empty when the checkers accept p.drat as a refutation of f.cnf, else why not.
proof_verdict() {
  local t=$((4 * LIMIT + 30))
  timeout -k 2 "$t" "$TOOLS/checkproof" f.cnf p.drat >checked 2>&1
  case $? in
  0) ;;
  124 | 137)
    echo "proof not checked by checkproof in $t s"
    return
    ;;
  *)
    echo "proof rejected by checkproof: $(grep -m1 'lemma' checked | head -c 200)"
    return
    ;;
  esac
  [ -n "$DRATTRIM" ] || return 0
  drat_verdict "$DRATTRIM" f.cnf p.drat "$t"
}

# The reference answer of f.cnf: cadical's, and minisat's on a sample.
reference_answer() {
  local seed=$1 ref ref2
  ref=$(reference cadical)
  if [ "$MINISAT_EVERY" -gt 0 ] && [ $((seed % MINISAT_EVERY)) -eq 0 ]; then
    ref2=$(reference minisat)
    if [ "$ref" != 0 ] && [ "$ref2" != 0 ] && [ "$ref" != "$ref2" ]; then
      echo "REFERENCE DISAGREEMENT seed $seed: cadical $ref, minisat $ref2 ($(cat what))" >&2
    fi
    [ "$ref" = 0 ] && ref=$ref2
  fi
  [ "$ref" = 0 ] && echo "seed $seed: no reference answer ($(cat what))" >>"$OUT/unreferenced"
  echo "$ref"
}

one_seed() {
  local seed=$1 work
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-fuzz.XXXXXX")
  cd "$work" || exit 1
  make_problem "$seed" || {
    echo "$seed 0 1 0 0 0"
    return
  }
  local ref
  ref=$(reference_answer "$seed")
  local runs=0 fails=0 unknown=0 unchecked=0 proofs=0 i
  for ((i = 0; i < RUNS; i++)); do
    local opts status reason=""
    if [ "$i" = 8 ] && [ "$SET" = mixed ]; then
      make_kproblem "$seed" || break
      ref=$(reference_answer "$seed")
    fi
    opts=$(run_options "$seed" "$i")
    rm -f p.drat
    # shellcheck disable=SC2086 # opts is a list of words
    timeout -k 2 $((4 * LIMIT + 30)) "$SOLVER" -t "$LIMIT" --proof=p.drat $opts f.cnf >out 2>err
    status=$?
    runs=$((runs + 1))
    case $status in
    10)
      if [ "$ref" = 20 ]; then
        reason="answer 10, reference 20"
      elif ! grep -qx 's SATISFIABLE' out; then
        reason="exit 10 without the s SATISFIABLE line"
      elif ! "$TOOLS/checkmodel" f.cnf out >model 2>&1; then
        reason="model rejected: $(head -c 200 model)"
      fi
      ;;
    20)
      if [ "$ref" = 10 ]; then
        reason="answer 20, reference 10"
      elif ! grep -qx 's UNSATISFIABLE' out; then
        reason="exit 20 without the s UNSATISFIABLE line"
      else
        [ "$ref" = 0 ] && unchecked=$((unchecked + 1))
        reason=$(proof_verdict)
        proofs=$((proofs + 1))
      fi
      ;;
    0)
      if grep -qx 's UNKNOWN' out; then
        unknown=$((unknown + 1))
      else
        reason="exit 0 without a time-out"
      fi
      ;;
    124 | 137) reason="hang: still running after $((4 * LIMIT + 30)) s" ;;
    *) reason="exit status $status" ;;
    esac
    if [ -z "$reason" ]; then
      if grep -q -e 'c FATAL' -e 'FATAL ERROR' out; then
        reason="fatal line: $(grep -m1 -e 'c FATAL' -e 'FATAL ERROR' out | head -c 200)"
      elif grep -q -e 'Sanitizer' -e 'runtime error:' err; then
        reason="sanitizer: $(grep -m1 -e 'Sanitizer' -e 'runtime error:' err | head -c 200)"
      fi
    fi
    if [ -n "$reason" ]; then
      fails=$((fails + 1))
      save_failure "$seed" "$i" "$reason" "$opts"
    fi
  done
  cd / && rm -rf "$work"
  echo "$seed $runs $fails $unknown $unchecked $proofs"
}

if [ "${1:-}" = "--one" ]; then
  one_seed "$2"
  exit 0
fi

# ------------------------------------------------------------ the driver
[ "${1:-}" = "-h" ] || [ $# -lt 2 ] && {
  usage
  [ "${1:-}" = "-h" ]
  exit
}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
FIRST=$1 LAST=$2
shift 2
SOLVER="$ROOT/build/release/tarvik" TOOLS="" JOBS=$(nproc) LIMIT=10
OUT=fuzz-out MINISAT_EVERY=5 RUNS=9 SET=mixed
while getopts "b:B:g:j:l:o:m:n:s:h" opt; do
  case $opt in
  b) SOLVER=$(realpath "$OPTARG") ;;
  B) SOLVER="$ROOT/build/$OPTARG/tarvik" ;;
  g) TOOLS=$(realpath "$OPTARG") ;;
  j) JOBS=$OPTARG ;;
  l) LIMIT=$OPTARG ;;
  o) OUT=$OPTARG ;;
  m) MINISAT_EVERY=$OPTARG ;;
  n) RUNS=$OPTARG ;;
  s) SET=$OPTARG ;;
  *)
    usage
    exit 1
    ;;
  esac
done
case $SET in
mixed | 3sat) ;;
*)
  echo "fuzz.sh: -s takes mixed or 3sat, not $SET" >&2
  exit 1
  ;;
esac
[ -n "$TOOLS" ] || TOOLS=$(dirname "$SOLVER")
for tool in "$SOLVER" "$TOOLS/gencnf" "$TOOLS/checkmodel"; do
  [ -x "$tool" ] || {
    echo "fuzz.sh: $tool not found (build it first)" >&2
    exit 1
  }
done
command -v cadical >/dev/null || {
  echo "fuzz.sh: cadical not found" >&2
  exit 1
}
[ "$MINISAT_EVERY" -gt 0 ] && ! command -v minisat >/dev/null && MINISAT_EVERY=0
for tool in "$TOOLS/checkproof"; do
  [ -x "$tool" ] || {
    echo "fuzz.sh: $tool not found (build it first)" >&2
    exit 1
  }
done
# drat-trim goes beside the tools; absent source: checkproof alone
DRATTRIM=$("$ROOT/scripts/drat-trim.sh" "$TOOLS" 2>/dev/null) || DRATTRIM=""
[ -z "$DRATTRIM" ] && echo "fuzz.sh: no drat-trim, proofs checked by checkproof alone" >&2
mkdir -p "$OUT"
OUT=$(realpath "$OUT")
BENCH="$ROOT/../shared/bench"
BENCHFILES=""
[ -d "$BENCH" ] && BENCHFILES=$(bench_list)
[ -z "$BENCHFILES" ] && echo "fuzz.sh: no bench folder, generated problems only" >&2
export SOLVER TOOLS LIMIT OUT MINISAT_EVERY RUNS BENCH BENCHFILES DRATTRIM SET
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

results=$(seq "$FIRST" "$LAST" | xargs -P "$JOBS" -n 1 "$0" --one)
echo "$results" | awk -v out="$OUT" -v drat="$DRATTRIM" '
  NF == 6 { runs += $2; fails += $3; unknown += $4; unchecked += $5; proofs += $6; seeds++ }
  END {
    printf "%d seeds: %d timed out (not checked), %d unsatisfiable answers without a reference answer\n",
      seeds, unknown, unchecked
    printf "%d proofs checked (%s)\n", proofs, drat ? "checkproof, drat-trim backward and forward" : "checkproof"
    if (fails) printf "failures saved in %s\n", out
    printf "%d runs, %d failures\n", runs, fails
    exit fails > 0
  }'
