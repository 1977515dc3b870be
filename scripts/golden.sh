#!/usr/bin/env bash
# Golden reports: reruns every run of tests/golden/runs.tsv and compares its
# whole standard output, standard error, exit status and timetable.dat line,
# with processor times masked, against tests/golden/expected/.
#   usage: scripts/golden.sh check  [-b BIN] [-j N] [--bench]
#          scripts/golden.sh update [-b BIN] [-j N] [--bench]   (-h: this text)
#     -b BIN   solver binary (default build/release/tarvik)
#     -j N     runs in parallel (default 4)
#     --bench  also the runs of tests/golden/bench/runs.tsv on ../shared/bench
#              (skipped with a message when that folder is absent)
# check exits 1 on any difference and names the run, its first differing line
# and the command that reproduces it; update rewrites the expected files and
# prints what changed (git diff --stat and the diff, cut after 200 lines).
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n 2,13p "$0"; }
MODE=${1:-}
case $MODE in
check | update) shift ;;
-h | --help)
  usage
  exit 0
  ;;
*)
  usage >&2
  exit 1
  ;;
esac
SOLVER="$ROOT/build/release/tarvik" JOBS=4 BENCH=0
while [ $# -gt 0 ]; do
  case $1 in
  -b)
    SOLVER=$(realpath "${2:?-b needs a binary}")
    shift
    ;;
  -j)
    JOBS=${2:?-j needs a number}
    shift
    ;;
  --bench) BENCH=1 ;;
  -h)
    usage
    exit 0
    ;;
  *)
    usage >&2
    exit 1
    ;;
  esac
  shift
done
[ -x "$SOLVER" ] || {
  echo "golden.sh: $SOLVER not found (build it first)" >&2
  exit 1
}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-golden.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# One run, in a fresh directory of its own holding a copy of the problem, so
# that neither the path of the problem nor an earlier timetable.dat shows.
# Writes the masked record of the run to $WORK/got/ID. A run of kind
# "timeout" keeps only what comes before the search (up to the init time
# line), the status line and the exit status: the rest depends on the clock.
# shellcheck disable=SC2317 # called through xargs
run_one() {
  local id=$1 problem=$2 opts=$3 kind=$4 dir="$WORK/run/$1" status
  mkdir -p "$dir"
  cp "$problem" "$dir/"
  # shellcheck disable=SC2086 # the options are words
  (cd "$dir" && exec "$SOLVER" $opts "$(basename "$problem")" >stdout 2>stderr)
  status=$?
  {
    echo "exit $status"
    sed -e 's/^c Init time: .* cpu sec\.$/c Init time: * cpu sec./' \
      -e 's/([^ ]*s cpu sec ([^ ]* init, [^ ]*) used/(*s cpu sec (* init, *) used/' \
      -e 's/Timed out after *[^ ]*s$/Timed out after *s/' "$dir/stdout" |
      if [ "$kind" = timeout ]; then
        awk 'pre { print; if (/^c Init time:/) pre = 0; next } /^s / { print }' pre=1
      else
        cat
      fi
    # The address sanitizer warns once that it cannot follow the search's
    # stack switch; that line is dropped, any other report is kept and differs.
    grep -v "^==[0-9]*==WARNING: ASan doesn't fully support makecontext/swapcontext" \
      "$dir/stderr" >"$dir/stderr.kept"
    if [ -s "$dir/stderr.kept" ]; then
      echo "--- stderr"
      cat "$dir/stderr.kept"
    fi
    echo "--- timetable.dat"
    if [ -f "$dir/timetable.dat" ]; then
      if [ "$kind" = timeout ]; then
        cut -d, -f1,2 "$dir/timetable.dat"
      else
        awk -F, -v OFS=, '{ $3 = "*"; $4 = "*"; print }' "$dir/timetable.dat"
      fi
    fi
  } >"$WORK/got/$id"
  rm -rf "$dir"
}

# reproduce ID: the command line that reruns one run by hand.
reproduce() {
  echo "cd \"\$(mktemp -d)\" && cp $1 . && $SOLVER $2 $(basename "$1")"
}

# first_difference WANT GOT GOLDENFILE ID: the first line where the record
# of a run differs from its expected record, with its line in GOLDENFILE.
first_difference() {
  local n header
  n=$(cmp "$1" "$2" 2>&1 | sed -n 's/.*line \([0-9]*\).*/\1/p')
  n=${n:-1}
  # cmp names the last full line when one record is a prefix of the other
  if [ "$(sed -n "${n}p" "$1")" = "$(sed -n "${n}p" "$2")" ]; then n=$((n + 1)); fi
  header=$(grep -n -m1 -F "### $4: " "$3" | cut -d: -f1)
  echo "  first difference at ${3#"$ROOT"/} line $((header + n))"
  echo "  expected: $(if [ "$n" -le "$(wc -l <"$1")" ]; then sed -n "${n}p" "$1"; else echo "(end of record)"; fi)"
  echo "  got:      $(if [ "$n" -le "$(wc -l <"$2")" ]; then sed -n "${n}p" "$2"; else echo "(end of record)"; fi)"
}

# golden TABLE PROBLEMDIR EXPECTDIR: runs every line "id<TAB>problem<TAB>
# options[<TAB>timeout]" of TABLE (problems relative to PROBLEMDIR), then
# checks or rewrites EXPECTDIR/<problem base name>.golden, which holds the
# records of all runs of one problem in table order, each after a line
# "### id: options".
golden() {
  local table=$1 pdir=$2 edir=$3 fails=0 runs=0 id problem opts kind
  rm -rf "$WORK/got" "$WORK/run" "$WORK/exp"
  mkdir -p "$WORK/got" "$WORK/run" "$WORK/exp"
  export -f run_one
  export SOLVER WORK
  grep -v -e '^#' -e '^$' "$table" |
    awk -F'\t' -v pdir="$pdir" '{ print $1; print pdir "/" $2; print $3; print ($4 == "" ? "full" : $4) }' |
    tr '\n' '\0' | xargs -0 -n 4 -P "$JOBS" bash -c 'run_one "$@"' _
  # Assemble the records of each problem in table order.
  while IFS=$'\t' read -r id problem opts kind; do
    case $id in '#'* | '') continue ;; esac
    runs=$((runs + 1))
    {
      echo "### $id: $opts"
      cat "$WORK/got/$id"
    } >>"$WORK/exp/$(basename "$problem" .cnf).golden"
  done <"$table"
  if [ "$MODE" = update ]; then
    mkdir -p "$edir"
    rm -f "$edir"/*.golden
    cp "$WORK/exp"/*.golden "$edir/"
    echo "$runs runs written to ${edir#"$ROOT"/}"
    return 0
  fi
  # Split the expected files back into one record per run and compare.
  mkdir -p "$WORK/want"
  for f in "$edir"/*.golden; do
    [ -f "$f" ] || continue
    awk -v out="$WORK/want" '/^### / { id = substr($2, 1, length($2) - 1); next } { print > (out "/" id) }' "$f"
  done
  while IFS=$'\t' read -r id problem opts kind; do
    case $id in '#'* | '') continue ;; esac
    if [ ! -f "$WORK/want/$id" ]; then
      echo "FAIL $id: no expected record (run scripts/golden.sh update)"
      fails=$((fails + 1))
    elif ! cmp -s "$WORK/want/$id" "$WORK/got/$id"; then
      fails=$((fails + 1))
      echo "FAIL $id ($problem $opts)"
      first_difference "$WORK/want/$id" "$WORK/got/$id" \
        "$edir/$(basename "$problem" .cnf).golden" "$id"
      echo "  reproduce: $(reproduce "$pdir/$problem" "$opts")"
    fi
    rm -f "$WORK/want/$id"
  done <"$table"
  for stale in "$WORK/want"/*; do
    [ -f "$stale" ] || continue
    echo "FAIL $(basename "$stale"): expected record of a run the table no longer has"
    fails=$((fails + 1))
  done
  echo "$runs runs, $fails differences (${table#"$ROOT"/})"
  [ "$fails" -eq 0 ]
}

result=0
golden "$ROOT/tests/golden/runs.tsv" "$ROOT" "$ROOT/tests/golden/expected" || result=1
if [ "$BENCH" = 1 ]; then
  if [ -d "$ROOT/../shared/bench" ]; then
    golden "$ROOT/tests/golden/bench/runs.tsv" "$(realpath "$ROOT/../shared/bench")" \
      "$ROOT/tests/golden/bench/expected" || result=1
  else
    echo "golden.sh: ../shared/bench is absent; the bench runs are skipped"
  fi
fi
if [ "$MODE" = update ]; then
  git -C "$ROOT" status --short -- tests/golden 2>/dev/null
  git -C "$ROOT" diff --stat -- tests/golden
  git -C "$ROOT" diff -- tests/golden | head -n 200
fi
exit $result
