#!/usr/bin/env bash
# Formats the C++ sources (every tracked .cpp and .h file) in place with
# clang-format and the repository's .clang-format.
#   usage: scripts/format.sh [--check] [FILE...]   (-h: this text)
#     --check  changes nothing: lists the files clang-format would change and
#              exits 1 if there are any, 0 when every file is formatted
#     FILE...  only these files instead of every tracked source
#   CLANG_FORMAT names the binary (default clang-format on PATH)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n 2,8p "$0"; }
CHECK=0
FILES=()
while [ $# -gt 0 ]; do
  case $1 in
  --check) CHECK=1 ;;
  -h | --help)
    usage
    exit 0
    ;;
  -*)
    usage >&2
    exit 2
    ;;
  *) FILES+=("$1") ;;
  esac
  shift
done
FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$FORMAT" >/dev/null || {
  echo "format.sh: $FORMAT not found (apt-get install clang-format)" >&2
  exit 2
}
if [ ${#FILES[@]} -eq 0 ]; then
  cd "$ROOT" || exit 2
  mapfile -t FILES < <(git ls-files -- '*.cpp' '*.h')
fi
if [ "$CHECK" = 0 ]; then
  "$FORMAT" -i --style=file -- "${FILES[@]}"
  exit
fi
changed=0
for f in "${FILES[@]}"; do
  if ! "$FORMAT" --style=file -- "$f" | cmp -s - "$f"; then
    echo "$f"
    changed=1
  fi
done
exit "$changed"
