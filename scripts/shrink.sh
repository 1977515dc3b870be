#!/usr/bin/env bash
# Delta debugger for a failing CNF: removes clauses (halves, quarters, ...,
# then one at a time), then single literals, then renumbers the variables
# 1..k, over and over while the same failure persists, and writes the
# smallest problem found to OUT.
#   usage: scripts/shrink.sh [options] FILE 'COMMAND-TEMPLATE' OUT   (-h: this text)
#     The template is a shell command; {} stands for the candidate file (the
#     file is appended when there is no {}), e.g. 'build/release/tarvik -h 2 -e {}'.
#     -l SECS  wall-time limit per run of the template (default 20)
#     -g DIR   folder of checkmodel (default: the first word of the template's)
#     -x       the template is the test itself: exit status 0 means "fails"
# The template runs in the current directory (tarvik leaves timetable.dat there).
# The failure is judged as scripts/fuzz.sh judges it: a sanitizer report, a
# "FATAL" line, a hang, an exit status other than 10/20 (0 with s UNKNOWN is
# no failure), a model rejected by checkmodel, or an answer opposite to
# cadical's. A candidate counts when it fails by the same check as FILE.
set -uo pipefail

usage() { sed -n 2,17p "$0"; }
LIMIT=20 TOOLS="" PREDICATE=0
while getopts "l:g:xh" opt; do
  case $opt in
  l) LIMIT=$OPTARG ;;
  g) TOOLS=$(realpath "$OPTARG") ;;
  x) PREDICATE=1 ;;
  h)
    usage
    exit 0
    ;;
  *)
    usage
    exit 1
    ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 3 ] || {
  usage
  exit 1
}
INPUT=$1 TEMPLATE=$2 OUTFILE=$3
[ -r "$INPUT" ] || {
  echo "shrink.sh: cannot read $INPUT" >&2
  exit 1
}
if [ -z "$TOOLS" ] && [ "$PREDICATE" = 0 ]; then
  first=${TEMPLATE%% *}
  TOOLS=$(dirname "$(command -v "$first" || echo "$first")")
fi
[ "$PREDICATE" = 1 ] || [ -x "$TOOLS/checkmodel" ] || {
  echo "shrink.sh: no checkmodel in $TOOLS (use -g)" >&2
  exit 1
}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-shrink.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo 0 >"$WORK/tests"

# The failure class of the template on a file: "ok", or the check that fails.
classify() {
  local file=$1 cmd status
  if [[ $TEMPLATE == *"{}"* ]]; then cmd=${TEMPLATE//\{\}/$file}; else cmd="$TEMPLATE $file"; fi
  echo $(($(cat "$WORK/tests") + 1)) >"$WORK/tests"
  timeout -k 2 "$LIMIT" bash -c "$cmd" >"$WORK/out" 2>"$WORK/err"
  status=$?
  if [ "$PREDICATE" = 1 ]; then
    [ $status -eq 0 ] && echo fails || echo ok
    return
  fi
  if grep -q -e 'Sanitizer' -e 'runtime error:' "$WORK/err"; then
    echo sanitizer
  elif grep -q -e 'c FATAL' -e 'FATAL ERROR' "$WORK/out"; then
    echo fatal
  else
    case $status in
    124 | 137) echo hang ;;
    0) grep -qx 's UNKNOWN' "$WORK/out" && echo ok || echo "exit-0" ;;
    10 | 20)
      if [ $status = 10 ] && ! "$TOOLS/checkmodel" "$file" "$WORK/out" >/dev/null 2>&1; then
        echo bad-model
      else
        local ref
        timeout -k 2 "$LIMIT" cadical -q "$file" >/dev/null 2>&1
        ref=$?
        if { [ $ref = 10 ] || [ $ref = 20 ]; } && [ $ref != $status ]; then
          echo wrong-answer
        else
          echo ok
        fi
      fi
      ;;
    *) echo "exit-$status" ;;
    esac
  fi
}

# The problem as clause strings (literals without the closing 0); comments,
# a "%" trailer and clauses over several lines are read as DIMACS allows.
mapfile -t CLAUSES < <(awk '
  /^[cC%]/ { if ($1 == "%") exit; next }
  /^p/ { next }
  { for (i = 1; i <= NF; i++) { if ($i == "0") { print cur; cur = "" } else cur = cur (cur == "" ? "" : " ") $i } }
  END { if (cur != "") print cur }' "$INPUT")
NVARS=$(awk '/^p/ { print $3; exit }' "$INPUT")
[ -n "$NVARS" ] || NVARS=0
N=${#CLAUSES[@]}
KEEP=()
for ((i = 0; i < N; i++)); do KEEP[i]=1; done

# Writes the clauses kept (with KEEP, and clause TRY replaced by TRYTEXT) to $1.
write_cnf() {
  local file=$1 i count=0
  for ((i = 0; i < N; i++)); do [ "${KEEP[i]}" = 1 ] && count=$((count + 1)); done
  {
    printf 'p cnf %d %d\n' "$NVARS" "$count"
    for ((i = 0; i < N; i++)); do
      [ "${KEEP[i]}" = 1 ] && printf '%s 0\n' "${CLAUSES[i]}"
    done
  } | sed 's/^ 0$/0/' >"$file"
}

TARGET=$(classify "$INPUT")
if [ "$TARGET" = ok ]; then
  echo "shrink.sh: $INPUT does not fail under the template" >&2
  exit 1
fi
echo "failure: $TARGET; $N clauses over $NVARS variables"
write_cnf "$WORK/best.cnf"
if [ "$(classify "$WORK/best.cnf")" != "$TARGET" ]; then
  echo "shrink.sh: the failure depends on the file's layout; kept as it is" >&2
  cp "$INPUT" "$OUTFILE"
  exit 0
fi

# Keeps the candidate state when it still fails the same way.
try() {
  write_cnf "$WORK/cand.cnf"
  [ "$(classify "$WORK/cand.cnf")" = "$TARGET" ] && cp "$WORK/cand.cnf" "$WORK/best.cnf"
}

remove_clauses() {
  local changed=0 chunk=$(((N + 1) / 2)) start i j k
  while [ "$chunk" -ge 1 ]; do
    start=0
    while [ "$start" -lt "$N" ]; do
      local idx=()
      for ((i = start, k = 0; i < N && k < chunk; i++)); do
        [ "${KEEP[i]}" = 1 ] && { idx+=("$i"); k=$((k + 1)); }
      done
      [ ${#idx[@]} -eq 0 ] && break
      for j in "${idx[@]}"; do KEEP[j]=0; done
      if try; then
        changed=1
      else
        for j in "${idx[@]}"; do KEEP[j]=1; done
      fi
      start=$((${idx[-1]} + 1))
    done
    chunk=$((chunk / 2))
  done
  return $((1 - changed))
}

remove_literals() {
  local changed=0 i j
  for ((i = 0; i < N; i++)); do
    [ "${KEEP[i]}" = 1 ] || continue
    local lits
    read -r -a lits <<<"${CLAUSES[i]}"
    j=0
    while [ "$j" -lt ${#lits[@]} ] && [ ${#lits[@]} -gt 1 ]; do
      local old=${CLAUSES[i]} rest=("${lits[@]:0:j}" "${lits[@]:j+1}")
      CLAUSES[i]="${rest[*]}"
      if try; then
        lits=("${rest[@]}")
        changed=1
      else
        CLAUSES[i]=$old
        j=$((j + 1))
      fi
    done
  done
  return $((1 - changed))
}

# Variables 1..k in the order of their numbers, and the declared count k.
renumber() {
  local saved=("${CLAUSES[@]}") savedvars=$NVARS i
  local map
  map=$(for ((i = 0; i < N; i++)); do [ "${KEEP[i]}" = 1 ] && echo "${CLAUSES[i]}"; done |
    tr ' ' '\n' | grep -v '^$' | tr -d '-' | sort -nu | awk '{ printf "%s %d\n", $1, NR }')
  local k
  k=$(echo "$map" | grep -c .)
  for ((i = 0; i < N; i++)); do
    [ "${KEEP[i]}" = 1 ] || continue
    CLAUSES[i]=$(echo "${CLAUSES[i]}" | awk -v m="$map" '
      BEGIN { n = split(m, a, "\n"); for (j = 1; j <= n; j++) { split(a[j], p, " "); to[p[1]] = p[2] } }
      { for (j = 1; j <= NF; j++) { v = $j < 0 ? -$j : $j; s = $j < 0 ? "-" : ""; $j = s to[v] } print }')
  done
  NVARS=$k
  [ "$NVARS" = "$savedvars" ] && [ "${CLAUSES[*]}" = "${saved[*]}" ] && return 1
  try && return 0
  CLAUSES=("${saved[@]}")
  NVARS=$savedvars
  return 1
}

for round in 1 2 3 4 5 6 7 8; do
  progress=0
  remove_clauses && progress=1
  remove_literals && progress=1
  renumber && progress=1
  kept=0
  for ((i = 0; i < N; i++)); do [ "${KEEP[i]}" = 1 ] && kept=$((kept + 1)); done
  echo "round $round: $kept clauses over $NVARS variables ($(cat "$WORK/tests") runs)"
  [ $progress = 1 ] || break
done
cp "$WORK/best.cnf" "$OUTFILE"
echo "smallest: $OUTFILE ($(grep -vc '^p' "$OUTFILE") clauses), failure $TARGET"
