#!/usr/bin/env bash
# The cubers side by side: the same problems cubed by each cuber, and every
# cube file conquered the same way (tarvik's lookahead engine, --jobs=N
# threads of one process), so that what differs is the cubes alone. Random
# 3-SAT at 4.25 clauses per variable from tools/gencnf, the given seeds.
# Prints per problem and cuber: cubes, cubing seconds, conquering wall and
# processor seconds (user + system), and the answer (checked: every cuber
# must give the same one).
#   usage: scripts/cnc-cubers.sh BUILD_DIR [--n=400] [--seeds="1 2 5"]
#          [--jobs=8] [--cube-count=1000]
#          [--cubers="lookahead closure closure-h3"]
#   a cuber: lookahead (--engine=lookahead), closure (the default engine,
#   its default heuristic) or closure-hH (the default engine with -h H)
set -uo pipefail
build=$(cd "${1:?usage: scripts/cnc-cubers.sh BUILD_DIR [options]}" && pwd) || exit 1
shift
n=400 seeds="1 2 5" jobs=8 count=1000 cubers="lookahead closure closure-h3"
for arg in "$@"; do
  case "$arg" in
  --n=*) n=${arg#*=} ;;
  --seeds=*) seeds=${arg#*=} ;;
  --jobs=*) jobs=${arg#*=} ;;
  --cube-count=*) count=${arg#*=} ;;
  --cubers=*) cubers=${arg#*=} ;;
  *) echo "unknown option $arg" >&2; exit 1 ;;
  esac
done
dir=$(mktemp -d /tmp/tarvik-cubers-XXXXXX)
trap 'rm -rf "$dir"' EXIT
bad=0
printf 'n\tseed\tcuber\tcubes\tcube_s\tconquer_wall_s\tconquer_cpu_s\tanswer\n'
for seed in $seeds; do
  p=$dir/p.cnf
  "$build/gencnf" --shape 3sat --vars "$n" --clauses "$(awk -v n="$n" 'BEGIN { printf "%d", 4.25 * n + 0.5 }')" --seed "$seed" --out "$p"
  first=""
  for c in $cubers; do
    case $c in
    lookahead) opts=(--engine=lookahead) ;;
    closure) opts=(--engine=closure) ;;
    closure-h*) opts=(--engine=closure -h "${c#closure-h}") ;;
    *) echo "unknown cuber $c" >&2; exit 1 ;;
    esac
    /usr/bin/time -f '%e' -o "$dir/cube.time" "$build/tarvik" --no-timetable "${opts[@]}" \
      --cube-count="$count" --cubes="$dir/c.icnf" "$p" >"$dir/cube.out"
    cubes=$(awk '/^c Cubes: / { print $3 }' "$dir/cube.out")
    /usr/bin/time -f '%e %U %S' -o "$dir/conquer.time" "$build/tarvik" --no-timetable -p \
      --engine=lookahead --jobs="$jobs" "$dir/c.icnf" >"$dir/conquer.out"
    case $? in 10) a=SAT ;; 20) a=UNSAT ;; *) a=UNKNOWN ;; esac
    [ -z "$first" ] && first=$a
    [ "$a" = "$first" ] || { echo "cubers disagree on seed $seed: $first, $c $a" >&2; bad=1; }
    read -r wall cpu < <(awk 'END { printf "%.2f %.2f\n", $1, $2 + $3 }' "$dir/conquer.time")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$seed" "$c" "${cubes:--}" \
      "$(tail -n 1 "$dir/cube.time")" "$wall" "$cpu" "$a"
  done
done
exit $bad
