#!/usr/bin/env bash
# One benchmark run, called by scripts/bench.sh and scripts/heuristics.sh:
# runs one solver on one instance under a processor-time limit and writes one
# result row. The row judges the answer here, so a row never depends on which
# runs were parallel: a tarvik model counts only once tools/checkmodel accepts
# it, and an answer that contradicts the expected one is WRONG.
#   usage: scripts/bench-one.sh SOLVER CNF EXPECTED LIMIT BUILD OUT KEY
#                               [OPTIONS]
#     SOLVER tarvik, minisat or cadical; CNF the file to hand it (tarvik gets
#     the instance as stored, the others a copy without the "%" trailer);
#     EXPECTED SAT, UNSAT or UNKNOWN; LIMIT processor seconds; BUILD the
#     build directory with tarvik and checkmodel; OUT the results directory;
#     KEY the row's name. Writes OUT/rows/KEY.SOLVER (status, seconds of
#     user+sys time, tarvik's "DPL called" count and init time, a note) and
#     keeps the solver's output in OUT/log/KEY.SOLVER.out. OPTIONS, for
#     tarvik only, are its command-line options as one word split at blanks
#     (scripts/heuristics.sh passes "-h 3" or "-hyp"); none by default.
set -uo pipefail
[ "${1:-}" = "-h" ] && { sed -n 2,16p "$0"; exit 0; }
[ $# = 7 ] || [ $# = 8 ] || { sed -n 7,16p "$0" >&2; exit 1; }
solver=$1 cnf=$2 expected=$3 limit=$4 build=$5 out=$6 key=$7
read -r -a options <<<"${8:-}"
[ "${#options[@]}" = 0 ] || [ "$solver" = tarvik ] ||
  { echo "bench-one: options are for tarvik only" >&2; exit 1; }

build=$(cd "$build" && pwd) out=$(cd "$out" && pwd)
[[ $cnf = /* ]] || cnf=$PWD/$cnf
log=$out/log/$key.$solver.out
timefile=$out/log/$key.$solver.time
case $solver in
  # Line-buffered, so a run killed at the limit still leaves its init time.
  tarvik) cmd=(stdbuf -oL "$build/tarvik" ${options[@]+"${options[@]}"} "$cnf") ;;
  minisat) cmd=(minisat -verb=0 "$cnf") ;;
  cadical) cmd=(cadical -q "$cnf") ;;
  *) echo "bench-one: unknown solver $solver" >&2; exit 1 ;;
esac

# tarvik appends to timetable.dat in its working directory: keep that file in
# the results directory, away from the sources.
cd "$out/cwd" || exit 1
# The processor-time limit is the kernel's (SIGKILL at the limit); the
# wall-clock bound only guards against a run that stops using the processor.
(
  ulimit -t "$limit"
  exec timeout -s KILL $((4 * limit + 60)) \
    /usr/bin/time -o "$timefile" -f '%U %S' "${cmd[@]}"
) >"$log" 2>&1
rc=$?
seconds=$(tail -n 1 "$timefile" 2>/dev/null | awk 'NF == 2 { printf "%.2f", $1 + $2 }')
[ -n "$seconds" ] || seconds=NA

answer=
case $solver in
  tarvik)
    grep -qx 's SATISFIABLE' "$log" && answer=SAT
    grep -qx 's UNSATISFIABLE' "$log" && answer=UNSAT
    grep -qx 's UNKNOWN' "$log" && answer=UNKNOWN ;;
  minisat)
    grep -qx 'SATISFIABLE' "$log" && answer=SAT
    grep -qx 'UNSATISFIABLE' "$log" && answer=UNSAT ;;
  cadical)
    grep -qx 's SATISFIABLE' "$log" && answer=SAT
    grep -qx 's UNSATISFIABLE' "$log" && answer=UNSAT ;;
esac

note=
if [ "$answer" = SAT ] && [ "$rc" = 10 ]; then
  status=SAT
  if [ "$solver" = tarvik ] &&
    ! note=$("$build/checkmodel" "$cnf" "$log" 2>&1 >/dev/null); then
    status=WRONG
  fi
  [ "$expected" = UNSAT ] && { status=WRONG; note="SAT, expected UNSAT"; }
elif [ "$answer" = UNSAT ] && [ "$rc" = 20 ]; then
  status=UNSAT
  [ "$expected" = SAT ] && { status=WRONG; note="UNSAT, expected SAT"; }
elif [ "$answer" = UNKNOWN ] && [ "$rc" = 0 ]; then
  status=TIMEOUT note="own time limit"
# A run the kernel killed at the limit: on a loaded machine the user+sys
# time that time(1) reports for it has been seen as low as 91% of the limit.
elif [ -z "$answer" ] && [ "$rc" -ge 128 ] && [ "$seconds" != NA ] &&
  awk -v s="$seconds" -v l="$limit" 'BEGIN { exit !(s >= 0.8 * l) }'; then
  status=TIMEOUT
else
  status=ERROR note="exit status $rc${answer:+, answer $answer}"
fi

branches=NA init=NA
if [ "$solver" = tarvik ]; then
  b=$(sed -n 's/.*DPL called \([0-9][0-9]*\) times.*/\1/p' "$log" | head -n 1)
  i=$(sed -n 's/^c Init time: \([0-9.][0-9.]*\) cpu sec\.$/\1/p' "$log" | head -n 1)
  branches=${b:-NA} init=${i:-NA}
fi
note=${note//$'\t'/ }
printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$status" "$seconds" "$branches" "$init" \
  "$rc" "${note:--}" >"$out/rows/$key.$solver"
