#!/usr/bin/env bash
# Proof figures over the unsatisfiable instances of ../shared/bench (the
# MANIFEST's expected column): tarvik's solve time without and with --proof
# (their ratio), the proof's size, checkproof's and drat-trim's time and
# verdict, and beside them cadical's own DRAT proof of the same file
# (cadical FILE PROOF --no-binary): its solve time, size and drat-trim time.
#   usage: scripts/proof-figures.sh [-b BIN] [-t SECS] [-j N] [-r N] [-o FILE]
#                                   [-f REGEX] [-a ARGS]  (-h: this text)
#     -b BIN    tarvik binary (default build/release/tarvik; checkproof and
#               drat-trim are taken from, or built into, its folder)
#     -t SECS   limit of each solve and each check (default 60)
#     -j N      instances in parallel (default 1; times are CPU seconds)
#     -r N      tarvik solves each instance N times without and N times with
#               the proof, alternating, and each column keeps the least
#               time (default 1); the ratio is of those least times
#     -o FILE   the table of every instance, tab-separated (default
#               build/proof-figures.tsv)
#     -f REGEX  only the instances whose path matches
#     -a ARGS   more tarvik arguments, a quoted list (e.g. --engine=lookahead)
# Columns: path, tarvik s without, with, ratio, proof MB, checkproof s and
# verdict, drat-trim s and verdict, cadical s, cadical proof MB, its drat-trim
# s and verdict. A time is "-" when the step ran out of the limit. Last
# lines: totals over the instances both solvers finished, and "N proofs
# checked, M rejected" (a rejection is tarvik's fault; exit status 1).
set -uo pipefail
[ "${1:-}" = "-h" ] && {
  sed -n 2,24p "$0"
  exit 0
}
# One instance (internal mode --one PATH): one tab-separated line.
one_instance() {
  rel=$1
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-proof-figures.XXXXXX")
  cd "$work" || exit 1
  run() { # command...: sets T (CPU seconds, or - past the limit) and RC
    /usr/bin/time -o tm -f "%U %S" timeout -k 2 "$LIMIT" "$@" >out 2>err
    RC=$?
    if [ "$RC" = 124 ] || [ "$RC" = 137 ]; then
      T=-
    else
      T=$(tail -1 tm | awk '{ printf "%.2f", $1 + $2 }')
    fi
  }
  verdict() { # checker output in out: ok or REJECTED
    if tr -d '\r' <out | grep -qx 's VERIFIED'; then echo ok; else echo REJECTED; fi
  }
  f=$BENCH/$rel
  least() { # the smaller of two times, - standing for past the limit
    if [ "$1" = - ]; then echo "$2"; elif [ "$2" = - ]; then echo "$1"; else
      awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'
    fi
  }
  t0=- t1=- rc1=
  for _ in $(seq "$REPEAT"); do
    # shellcheck disable=SC2086 # a list of arguments
    run "$BIN" $ARGS -p --no-timetable "$f"
    t0=$(least "$t0" "$T")
    # shellcheck disable=SC2086
    run "$BIN" $ARGS -p --no-timetable --proof=p.drat "$f"
    if [ "$T" = - ]; then # past the limit once: no proof to check
      t1=-
      break
    fi
    t1=$(least "$t1" "$T") rc1=$RC
  done
  ratio=- size=- tc=- vc=- td=- vd=-
  if [ "$t1" != - ] && [ "$rc1" = 20 ]; then
    size=$(awk -v b="$(stat -c %s p.drat)" 'BEGIN { printf "%.2f", b / 1048576 }')
    [ "$t0" != - ] && ratio=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 1) }')
    run "$TOOLS/checkproof" "$f" p.drat
    tc=$T
    vc=$([ "$T" = - ] && echo timeout || verdict)
    run "$DRATTRIM" "$f" p.drat
    td=$T
    vd=$([ "$T" = - ] && echo timeout || verdict)
  fi
  rm -f p.drat
  tcad=- scad=- tdc=- vdc=-
  if [ -n "$CADICAL" ]; then
    # cadical refuses the "%" trailer of some bench files: a copy cut there
    sed '/^%/,$d' "$f" >ref.cnf
    run "$CADICAL" -q ref.cnf c.drat --no-binary
    if [ "$T" != - ] && [ "$RC" = 20 ]; then
      tcad=$T
      scad=$(awk -v b="$(stat -c %s c.drat)" 'BEGIN { printf "%.2f", b / 1048576 }')
      run "$DRATTRIM" ref.cnf c.drat
      tdc=$T
      vdc=$([ "$T" = - ] && echo timeout || verdict)
    fi
  fi
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$rel" "$t0" "$t1" \
    "$ratio" "$size" "$tc" "$vc" "$td" "$vd" "$tcad" "$scad" "$tdc" "$vdc"
  cd / && rm -rf "$work"
}

if [ "${1:-}" = "--one" ]; then
  one_instance "$2"
  exit 0
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$ROOT/build/release/tarvik LIMIT=60 JOBS=1 REPEAT=1
OUTFILE=$ROOT/build/proof-figures.tsv
FILTER=. ARGS=
while getopts "b:t:j:r:o:f:a:h" opt; do
  case $opt in
  b) BIN=$(realpath "$OPTARG") ;;
  t) LIMIT=$OPTARG ;;
  j) JOBS=$OPTARG ;;
  r) REPEAT=$OPTARG ;;
  o) OUTFILE=$OPTARG ;;
  f) FILTER=$OPTARG ;;
  a) ARGS=$OPTARG ;;
  *)
    sed -n 7,19p "$0" >&2
    exit 1
    ;;
  esac
done
BENCH=$ROOT/../shared/bench
[ -f "$BENCH/MANIFEST.tsv" ] || {
  echo "proof-figures.sh: no $BENCH/MANIFEST.tsv" >&2
  exit 77
}
TOOLS=$(dirname "$BIN")
DRATTRIM=$("$ROOT/scripts/drat-trim.sh" "$TOOLS") || {
  echo "proof-figures.sh: no drat-trim" >&2
  exit 1
}
[ -x "$TOOLS/checkproof" ] || {
  echo "proof-figures.sh: $TOOLS/checkproof not found (build it first)" >&2
  exit 1
}
CADICAL=$(command -v cadical || true)
export BIN ARGS LIMIT REPEAT BENCH TOOLS DRATTRIM CADICAL

mkdir -p "$(dirname "$OUTFILE")"
{
  printf "path\ttarvik_s\ttarvik_proof_s\tratio\tproof_MB\tcheckproof_s\tcheckproof\tdrattrim_s\tdrattrim\tcadical_s\tcadical_proof_MB\tcadical_drattrim_s\tcadical_drattrim\n"
  awk -F'\t' 'NR > 1 && $5 == "UNSAT" { print $2 "\t" $1 }' "$BENCH/MANIFEST.tsv" |
    sort | cut -f2 | grep -E -- "$FILTER" | xargs -P "$JOBS" -n 1 "$0" --one | sort
} >"$OUTFILE"
column -t -s $'\t' "$OUTFILE"
awk -F'\t' '
  NR == 1 { next }
  $7 == "ok" || $7 == "REJECTED" { checked++ }
  $7 == "REJECTED" || $9 == "REJECTED" { rejected++ }
  $2 != "-" && $3 != "-" && $4 != "-" {
    n++; t0 += $2; t1 += $3; mb += $5
    if ($6 != "-") tc += $6
    if ($8 != "-") td += $8
  }
  $10 != "-" && $3 != "-" && $4 != "-" {
    nc++; tcad += $10; mbc += $11
    if ($12 != "-") tdc += $12
  }
  END {
    printf "tarvik, %d instances: %.2f s without the proof, %.2f s with (ratio %.2f), %.1f MB, checkproof %.2f s, drat-trim %.2f s\n",
      n, t0, t1, (t0 > 0 ? t1 / t0 : 1), mb, tc, td
    printf "cadical, %d instances: %.2f s, %.1f MB, drat-trim %.2f s\n", nc, tcad, mbc, tdc
    printf "%d proofs checked, %d rejected\n", checked, rejected
    exit rejected > 0
  }' "$OUTFILE"
