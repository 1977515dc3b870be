#!/usr/bin/env bash
# CI slice of the verification runs, after the test suite: a bounded
# differential run (scripts/fuzz.sh) against the release build, smaller ones
# against the sanitize and the checked builds, one on random 3-SAT of 100 to
# 250 variables near the threshold (fuzz.sh -s 3sat: 32 seeds, every
# heuristic with all 32 switch sets, their proofs checked by checkproof and
# drat-trim backward and forward), every fixture under every heuristic and
# switch and under each lookahead engine switch (scripts/regress.sh), and
# about a minute of each input fuzzer (scripts/fuzz-input.sh). Sized for a
# 2-core machine: a few minutes.
#   usage: scripts/ci-slices.sh      (-h: this text)
#   The builds are build/release, build/sanitize and build/checked (made
#   here when missing); RELEASE_DIR, SANITIZE_DIR and CHECKED_DIR name other
#   build folders, FUZZ_SECONDS the time of each fuzzer (default 60), CI_OUT
#   the folder of logs and failures (default build/ci-slices).
# Last line: "N passed, M failed" (solver runs and fuzzer executions); the
# exit status is 1 when anything failed.
set -uo pipefail
[ "${1:-}" = "-h" ] && {
  sed -n 2,17p "$0"
  exit 0
}
cd "$(dirname "$0")/.." || exit 1
ROOT=$(pwd)
RELEASE_DIR=${RELEASE_DIR:-$ROOT/build/release}
SANITIZE_DIR=${SANITIZE_DIR:-$ROOT/build/sanitize}
CHECKED_DIR=${CHECKED_DIR:-$ROOT/build/checked}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
JOBS=$(nproc)
OUT=${CI_OUT:-$ROOT/build/ci-slices}
mkdir -p "$OUT"

# A preset's build, when the folder is the preset's own.
build() {
  local preset=$1 dir=$2
  shift 2
  [ "$dir" = "$ROOT/build/$preset" ] || return 0
  { cmake --preset "$preset" && cmake --build --preset "$preset" --target "$@"; } >"$OUT/build-$preset.log" 2>&1 ||
    {
      echo "ci-slices.sh: the $preset build failed (see $OUT/build-$preset.log)" >&2
      return 1
    }
}

passed=0 failed=0
# Adds a step's "N runs, M failures" (or "N executions, M crashes") line to
# the tally; a step that ends without one counts as one failure.
tally() {
  local name=$1 log=$2 line n m
  line=$(grep -E '^[0-9]+ (runs|executions), [0-9]+ (failures|crashes)$' "$log" | tail -1)
  if [ -z "$line" ]; then
    echo "$name: no summary line (see $log)"
    failed=$((failed + 1))
    return
  fi
  n=${line%% *}
  m=$(echo "$line" | awk '{ print $3 }')
  echo "$name: $line"
  passed=$((passed + n - m))
  failed=$((failed + m))
}

build release "$RELEASE_DIR" tarvik gencnf checkmodel checkproof || failed=$((failed + 1))
build sanitize "$SANITIZE_DIR" tarvik || failed=$((failed + 1))
build checked "$CHECKED_DIR" tarvik || failed=$((failed + 1))
TOOLS="$RELEASE_DIR"

# Seeds are fixed, so every CI run checks the same problems and options.
scripts/fuzz.sh 1 1000 -b "$RELEASE_DIR/tarvik" -g "$TOOLS" -j "$JOBS" -l 5 \
  -o "$OUT/release" >"$OUT/release.log" 2>&1
tally "differential, release (seeds 1-1000)" "$OUT/release.log"
scripts/fuzz.sh 1001 1060 -b "$SANITIZE_DIR/tarvik" -g "$TOOLS" -j "$JOBS" -l 10 \
  -o "$OUT/sanitize" >"$OUT/sanitize.log" 2>&1
tally "differential, sanitize (seeds 1001-1060)" "$OUT/sanitize.log"
scripts/fuzz.sh 2001 2060 -b "$CHECKED_DIR/tarvik" -g "$TOOLS" -j "$JOBS" -l 10 \
  -o "$OUT/checked" >"$OUT/checked.log" 2>&1
tally "differential, checked (seeds 2001-2060)" "$OUT/checked.log"
scripts/fuzz.sh 1 32 -s 3sat -b "$RELEASE_DIR/tarvik" -g "$TOOLS" -j "$JOBS" -l 2 \
  -o "$OUT/3sat" >"$OUT/3sat.log" 2>&1
tally "random 3-SAT, 100-250 variables (seeds 1-32)" "$OUT/3sat.log"
scripts/regress.sh -b "$RELEASE_DIR/tarvik" -g "$TOOLS" >"$OUT/regress.log" 2>&1
tally "fixtures under every heuristic, engine and switch" "$OUT/regress.log"
scripts/fuzz-input.sh -t "$FUZZ_SECONDS" -o "$OUT/fuzz" -g "$TOOLS" >"$OUT/fuzz.log" 2>&1
tally "input fuzzing (${FUZZ_SECONDS}s per harness)" "$OUT/fuzz.log"

grep -h '^FAIL' "$OUT"/*.log | head -20
echo "logs and failures: $OUT"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
