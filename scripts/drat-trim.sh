#!/usr/bin/env bash
# Builds drat-trim, the SAT competitions' DRAT checker, from its unmodified
# source in ../shared/third_party/drat-trim (beside the clone; never copied
# into the repository) with the system C compiler, and prints the path of the
# binary. A build that is newer than the source is reused.
#   usage: scripts/drat-trim.sh [BUILD_DIR]   (-h: this text)
#     BUILD_DIR  where the binary goes (default build/release)
# Exit 0 with the path on standard output; 77 when the source folder is
# absent (callers skip the drat-trim checks); 1 when the build fails.
set -uo pipefail
[ "${1:-}" = "-h" ] && { sed -n 2,9p "$0"; exit 0; }
[ $# -le 1 ] || { sed -n 6,9p "$0" >&2; exit 1; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SRC=$ROOT/../shared/third_party/drat-trim/drat-trim.c
BUILD=${1:-$ROOT/build/release}

if [ ! -r "$SRC" ]; then
  echo "drat-trim.sh: $ROOT/../shared/third_party/drat-trim is absent" >&2
  exit 77
fi
mkdir -p "$BUILD" || exit 1
BIN=$(cd "$BUILD" && pwd)/drat-trim
if [ -x "$BIN" ] && [ "$BIN" -nt "$SRC" ]; then
  echo "$BIN"
  exit 0
fi
# Tests may ask for it in parallel: compile to a private name, then rename.
tmp=$BIN.$$.tmp
if ! cc -std=c99 -O2 -w -o "$tmp" "$SRC" 2>"$tmp.log"; then
  cat "$tmp.log" >&2
  rm -f "$tmp" "$tmp.log"
  echo "drat-trim.sh: cannot build $SRC" >&2
  exit 1
fi
rm -f "$tmp.log"
mv -f "$tmp" "$BIN" || exit 1
echo "$BIN"
