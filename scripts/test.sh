#!/usr/bin/env bash
# Builds the release and the sanitizer (address + undefined) configurations
# and runs the whole test suite on both.
#   usage: scripts/test.sh        (-h prints this)
set -euo pipefail
[ "${1:-}" = "-h" ] && { sed -n 2,4p "$0"; exit 0; }
cd "$(dirname "$0")/.."
cmake --workflow --preset test-release
cmake --workflow --preset test-sanitize
