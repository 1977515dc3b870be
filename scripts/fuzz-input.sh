#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (address and undefined
# behaviour sanitizers, apart from the CMake build) and runs them on a seed
# corpus of gencnf problems, the test fixtures and compressed copies of a few.
#   usage: scripts/fuzz-input.sh [options] [HARNESS...]      (-h: this text)
#     HARNESS   read (readProblem) and/or run (a whole run per input, forked);
#               default both
#     -t SECS   fuzzing time per harness (default 60; 0: build only)
#     -j N      fuzzing processes per harness (default 1)
#     -o DIR    build and work folder (default build/fuzz)
#     -g DIR    folder of gencnf for the seed corpus (default build/release)
# Crashes, hangs and running out of memory are kept as DIR/artifacts/HARNESS-*
# (slow units, also kept there, are not counted); the exit status is 1 when
# any run found one. Last line: "N executions, M crashes".
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECS=60 JOBS=1 OUTDIR="$ROOT/build/fuzz" GENDIR="$ROOT/build/release"
while getopts "t:j:o:g:h" opt; do
  case $opt in
  t) SECS=$OPTARG ;;
  j) JOBS=$OPTARG ;;
  o) OUTDIR=$(realpath -m "$OPTARG") ;;
  g) GENDIR=$(realpath "$OPTARG") ;;
  h)
    sed -n 2,14p "$0"
    exit 0
    ;;
  *) exit 1 ;;
  esac
done
shift $((OPTIND - 1))
HARNESSES=("$@")
[ ${#HARNESSES[@]} -gt 0 ] || HARNESSES=(read run)
CXX=${CXX_FUZZ:-clang++}
command -v "$CXX" >/dev/null || CXX=clang++-14
command -v "$CXX" >/dev/null || {
  echo "fuzz-input.sh: clang++ not found" >&2
  exit 1
}

# ------------------------------------------------------------ build
# The solver's sources are compiled once with coverage but without the
# fuzzer's main; each harness links them with libFuzzer.
mkdir -p "$OUTDIR/obj" "$OUTDIR/artifacts" || exit 1
FLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined
  -fno-sanitize-recover=all -DTARVIK_HAVE_ZSTD=1 -I"$ROOT")
LIBS=(-lz -llzma -lbz2 -lzstd)
objs=()
for src in "$ROOT"/{driver,theory,proof,preprocess,inference,search,heuristics,diagnostics,lookahead}/*.cpp; do
  [ "$(basename "$src")" = main.cpp ] && continue
  rel=${src#"$ROOT"/}
  obj="$OUTDIR/obj/${rel//\//_}.o"
  objs+=("$obj")
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$ROOT" -maxdepth 2 -name '*.h' -newer "$obj" -print -quit)" ]; then
    echo "$CXX -fsanitize=fuzzer-no-link -c $src" >&2
    "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
  fi
done
wait
for obj in "${objs[@]}"; do [ -f "$obj" ] || {
  echo "fuzz-input.sh: compiling failed" >&2
  exit 1
}; done
# Without coverage, see the file.
"$CXX" "${FLAGS[@]}" -c "$ROOT/fuzz/counters.cpp" -o "$OUTDIR/obj/fuzz_counters.o" || exit 1
for h in "${HARNESSES[@]}"; do
  [ -f "$ROOT/fuzz/${h}_fuzz.cpp" ] || {
    echo "fuzz-input.sh: no harness fuzz/${h}_fuzz.cpp" >&2
    exit 1
  }
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$ROOT/fuzz/${h}_fuzz.cpp" "${objs[@]}" \
    "$OUTDIR/obj/fuzz_counters.o" \
    "${LIBS[@]}" -o "$OUTDIR/${h}_fuzz" || exit 1
done
[ "$SECS" = 0 ] && exit 0

# ------------------------------------------------------------ seed corpus
SEEDS="$OUTDIR/seeds"
if [ ! -d "$SEEDS" ]; then
  mkdir -p "$SEEDS"
  cp "$ROOT"/tests/fixtures/*.cnf "$SEEDS/" 2>/dev/null
  if [ -x "$GENDIR/gencnf" ]; then
    for shape in ksat layered dup equiv xor pigeon colour binary-heavy; do
      for seed in 1 2 3 4 5 6; do
        "$GENDIR/gencnf" --shape "$shape" --seed "$seed" --vars $((4 + seed * 3)) \
          --out "$SEEDS/$shape-$seed.cnf"
      done
    done
  else
    echo "fuzz-input.sh: no gencnf in $GENDIR; fixtures only" >&2
  fi
  # A few compressed forms, for the decoders.
  for f in "$SEEDS"/units_sat.cnf "$SEEDS"/ksat-2.cnf; do
    [ -f "$f" ] || continue
    gzip -c "$f" >"$f.gz" 2>/dev/null
    xz -c "$f" >"$f.xz" 2>/dev/null
    bzip2 -c "$f" >"$f.bz2" 2>/dev/null
    zstd -q -c "$f" >"$f.zst" 2>/dev/null
  done
fi

# ------------------------------------------------------------ fuzzing
execs=0 crashes=0
for h in "${HARNESSES[@]}"; do
  corpus="$OUTDIR/corpus-$h"
  mkdir -p "$corpus"
  before=$(find "$OUTDIR/artifacts" -name "$h-*" ! -name "$h-slow-unit-*" | wc -l)
  max_len=65536
  [ "$h" = run ] && max_len=2048
  (cd "$OUTDIR" && ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} \
    "./${h}_fuzz" -max_total_time="$SECS" -max_len=$max_len -timeout=60 \
    -rss_limit_mb=4096 -malloc_limit_mb=16384 -print_final_stats=1 -jobs="$JOBS" -workers="$JOBS" \
    -artifact_prefix="$OUTDIR/artifacts/$h-" "$corpus" "$SEEDS" \
    >"$OUTDIR/$h.log" 2>&1)
  # One log per process: fuzz-N.log with -jobs, else the harness's own.
  logs=("$OUTDIR/$h.log")
  [ "$JOBS" -gt 1 ] && logs=("$OUTDIR"/fuzz-*.log)
  n=$(cat "${logs[@]}" | awk '/stat::number_of_executed_units/ { s += $2 } END { print s + 0 }')
  [ "$JOBS" -gt 1 ] && for l in "${logs[@]}"; do mv "$l" "$OUTDIR/$h-$(basename "$l")"; done
  after=$(find "$OUTDIR/artifacts" -name "$h-*" ! -name "$h-slow-unit-*" | wc -l)
  found=$((after - before))
  echo "$h: $n executions in ${SECS}s x $JOBS, $found crashes, corpus $(find "$corpus" -type f | wc -l) files"
  execs=$((execs + n))
  crashes=$((crashes + found))
done
echo "$execs executions, $crashes crashes"
[ "$crashes" -eq 0 ]
