#!/usr/bin/env bash
# Reruns every tests/fixtures/*.cnf under each heuristic -h 0..5, alone and
# with each of -e -hyp -ppb -lpb -cpb, and under the lookahead engine alone
# and with each of its switches: the exit status must be the one of the
# fixture's first line "c expect 10|20", a model must satisfy the file
# (tools/checkmodel), the DRAT proof of an unsatisfiable answer must pass
# checkproof and (when ../shared/third_party/drat-trim is there) drat-trim
# backward and forward, and no run may print a FATAL line or a sanitizer
# report. A failure's CNF, command and proof are kept in regress-failures/ of
# the working directory.
#   usage: scripts/regress.sh [-b BIN] [-g TOOLSDIR] [-l SECS]   (-h: this text)
#     -b BIN   solver binary (default build/release/tarvik)
#     -g DIR   folder of checkmodel and checkproof (default: the binary's folder)
#     -l SECS  wall-time limit per run (default 60)
# Last line: "N runs, M failures"; the exit status is 1 when M > 0.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SOLVER="$ROOT/build/release/tarvik" TOOLS="" LIMIT=60
while getopts "b:g:l:h" opt; do
  case $opt in
  b) SOLVER=$(realpath "$OPTARG") ;;
  g) TOOLS=$(realpath "$OPTARG") ;;
  l) LIMIT=$OPTARG ;;
  h)
    sed -n 2,14p "$0"
    exit 0
    ;;
  *) exit 1 ;;
  esac
done
[ -n "$TOOLS" ] || TOOLS=$(dirname "$SOLVER")
for tool in "$SOLVER" "$TOOLS/checkmodel" "$TOOLS/checkproof"; do
  [ -x "$tool" ] || {
    echo "regress.sh: $tool not found (build it first)" >&2
    exit 1
  }
done
DRATTRIM=$("$ROOT/scripts/drat-trim.sh" "$TOOLS" 2>/dev/null) || DRATTRIM=""
# shellcheck source=scripts/drat-verdict.sh
. "$ROOT/scripts/drat-verdict.sh"
SAVE=$(pwd)/regress-failures
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-regress.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# Every configuration: the default engine's heuristics with each switch,
# and the lookahead engine with each of its switches and all of them.
CONFIGS=()
for h in 0 1 2 3 4 5; do
  for flag in "" -e -hyp -ppb -lpb -cpb; do CONFIGS+=("-h $h $flag"); done
done
for flag in "" --no-double-lookahead --no-local-learning --no-necessary \
  --jump-depth=3 "--no-double-lookahead --no-local-learning --no-necessary"; do
  CONFIGS+=("--engine=lookahead $flag")
done

runs=0 fails=0
for cnf in "$ROOT"/tests/fixtures/*.cnf; do
  expect=$(sed -n '1s/^c expect \(10\|20\)\r\?$/\1/p' "$cnf")
  name=$(basename "$cnf")
  if [ -z "$expect" ]; then
    echo "FAIL $name: first line is not \"c expect 10|20\""
    fails=$((fails + 1))
    continue
  fi
  for config in "${CONFIGS[@]}"; do
    rm -f p.drat
    # shellcheck disable=SC2086 # a configuration is a list of words
    timeout -k 2 "$LIMIT" "$SOLVER" --proof=p.drat $config "$cnf" >out 2>err
    status=$?
    runs=$((runs + 1))
    why=""
    if [ "$status" != "$expect" ]; then
      why="exit status $status, expected $expect"
    elif [ "$status" = 10 ] && ! "$TOOLS/checkmodel" "$cnf" out >model 2>&1; then
      why="model rejected: $(head -c 200 model)"
    elif [ "$status" = 20 ] && ! "$TOOLS/checkproof" "$cnf" p.drat >checked 2>&1; then
      why="proof rejected by checkproof: $(grep -m1 lemma checked | head -c 200)"
    elif [ "$status" = 20 ] && [ -n "$DRATTRIM" ] &&
      drat=$(drat_verdict "$DRATTRIM" "$cnf" p.drat "$LIMIT") && [ -n "$drat" ]; then
      why=$drat
    elif grep -q -e 'c FATAL' -e 'FATAL ERROR' out; then
      why="fatal line in the output"
    elif grep -q -e 'Sanitizer' -e 'runtime error:' err; then
      why="sanitizer: $(grep -m1 -e 'Sanitizer' -e 'runtime error:' err | head -c 200)"
    fi
    if [ -n "$why" ]; then
      echo "FAIL $name $config: $why"
      fails=$((fails + 1))
      dest="$SAVE/${name%.cnf}$(echo "$config" | tr -d ' =')"
      mkdir -p "$dest" && cp "$cnf" out "$dest/" && { [ ! -f p.drat ] || cp p.drat "$dest/"; }
      echo "$SOLVER --proof=p.drat $config $name" >"$dest/command"
    fi
  done
done
echo "$runs runs, $fails failures"
[ "$fails" -eq 0 ]
