#!/usr/bin/env bash
# Runs tarvik-cnc --slurm through a one-node Slurm cluster started here, on
# this machine (slurm-wlm and munge, as root; all state in one temporary
# folder). If the cluster does not come up within a minute, or the packages
# or rights are missing, it says it skipped and exits 0. Stops only the
# daemons it started. Usage: scripts/slurm-test.sh BUILD_DIR
#
# What it checks: the answers with each conqueror; many cubes packed into
# few array tasks (from the cluster's CPUs, below its MaxArraySize, which
# the cluster here sets to 5); and that a stop signal or --time cancels the
# array: once the runner has ended, Slurm lists none of its jobs and no
# conqueror runs.
set -uo pipefail
build=${1:-build/release}
build=$(cd "$build" && pwd) || exit 1
cnc="$build/tarvik-cnc"

skip() {
  echo "slurm-test: skipped: $*"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "needs root"
for tool in slurmctld slurmd sbatch squeue scancel sinfo munged munge unmunge; do
  command -v $tool >/dev/null || skip "$tool not installed"
done
for port in 6817 6818; do
  if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then
    skip "port $port is in use (another Slurm?)"
  fi
done

dir=$(mktemp -d /tmp/tarvik-slurm-XXXXXX)
chmod 755 "$dir"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for f in "$dir/slurmctld.pid" "$dir/slurmd.pid"; do
    [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  sleep 1
  rm -rf "$dir"
}
trap cleanup EXIT

# munge: started here only when it is not already running.
if ! munge -n 2>/dev/null | unmunge >/dev/null 2>&1; then
  if [ ! -s /etc/munge/munge.key ]; then
    dd if=/dev/urandom bs=1 count=1024 of=/etc/munge/munge.key 2>/dev/null
    chown munge:munge /etc/munge/munge.key
    chmod 400 /etc/munge/munge.key
  fi
  mkdir -p /run/munge && chown munge:munge /run/munge
  munged --force || skip "munged does not start"
  sleep 1
  [ -s /run/munge/munged.pid ] && pids+=("$(cat /run/munge/munged.pid)")
  munge -n | unmunge >/dev/null 2>&1 || skip "munge does not work"
fi

host=$(hostname -s)
mem=$(($(awk '/MemTotal/ {print int($2 / 1024)}' /proc/meminfo) - 1024))
mkdir -p "$dir/state" "$dir/spool" "$dir/log"
cat >"$dir/slurm.conf" <<EOF
ClusterName=local
SlurmctldHost=$host
AuthType=auth/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
NodeName=$host CPUs=$(nproc) RealMemory=$mem State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
MaxArraySize=5
EOF
export SLURM_CONF=$dir/slurm.conf
slurmctld -f "$SLURM_CONF" || skip "slurmctld does not start"
slurmd -f "$SLURM_CONF" || skip "slurmd does not start"
up=0
for _ in $(seq 60); do
  if sinfo -h -o %T 2>/dev/null | grep -q idle; then
    up=1
    break
  fi
  sleep 1
done
[ $up = 1 ] || skip "the cluster did not come up within a minute"
echo "slurm-test: cluster up on $host"

# Problems: a pigeon-hole problem (unsatisfiable) and a satisfiable one.
work="$dir/work"
mkdir -p "$work"
gen() { # pigeons holes
  awk -v p="$1" -v h="$2" 'BEGIN {
    n = 0
    for (i = 0; i < p; i++) { s = ""; for (j = 0; j < h; j++) s = s (i * h + j + 1) " "; c[n++] = s "0" }
    for (j = 0; j < h; j++) for (i = 0; i < p; i++) for (k = i + 1; k < p; k++)
      c[n++] = (-(i * h + j + 1)) " " (-(k * h + j + 1)) " 0"
    print "p cnf", p * h, n
    for (i = 0; i < n; i++) print c[i] }'
}
gen 7 6 >"$work/php76.cnf"
gen 6 6 >"$work/php66.cnf"

failed=0
check() { # problem expected conqueror
  out=$("$cnc" --slurm --jobs=4 --cube-depth=3 --conqueror="$3" \
    --workdir="$work/run-$3-$(basename "$1")" "$1")
  st=$?
  if [ $st = "$2" ]; then
    echo "slurm-test: $(basename "$1") with $3: exit $st, as expected"
  else
    echo "slurm-test: FAILED: $(basename "$1") with $3: exit $st, expected $2"
    echo "$out" | grep -v '^v ' | sed 's/^/  /'
    failed=1
  fi
}
for c in cadical minisat tarvik; do
  [ $c = tarvik ] || command -v $c >/dev/null || continue
  check "$work/php76.cnf" 20 $c
  check "$work/php66.cnf" 10 $c
done
fail() {
  echo "slurm-test: FAILED: $*"
  failed=1
}

# Packed tasks: without --jobs the task count is the cluster's CPUs, at most
# MaxArraySize - 1 = 4 and the cube count; every task takes many cubes.
cpus=$(sinfo -h -o %C | awk -F/ '{ print $4; exit }')
expect=$((cpus < 4 ? cpus : 4))
for c in tarvik cadical; do
  [ $c = tarvik ] || command -v $c >/dev/null || continue
  out=$("$cnc" --slurm --cube-depth=6 --conqueror=$c --workdir="$work/packed-$c" "$work/php76.cnf")
  st=$?
  tasks=$(echo "$out" | sed -n 's/^c tarvik-cnc: Slurm job [0-9]*, \([0-9]*\) tasks$/\1/p')
  cubes=$(echo "$out" | sed -n 's/^c tarvik-cnc: \([0-9]*\) cubes, conqueror .*/\1/p')
  if [ $st = 20 ] && [ "$tasks" = "$expect" ] && [ "${cubes:-0}" -gt $((2 * expect)) ]; then
    echo "slurm-test: $cubes cubes in $tasks tasks with $c: exit 20, as expected"
  else
    fail "packed with $c: exit $st, $tasks tasks for $cubes cubes, expected 20 and $expect tasks"
    echo "$out" | sed 's/^/  /'
  fi
done

# Stopping: conquerors that would sleep for minutes (each records its PID),
# stopped by SIGTERM to the runner or by --time=10. The runner must answer
# UNKNOWN, and leave no job in Slurm's queue and no conqueror running.
sleepy=$work/sleepy-tarvik
{
  echo '#!/usr/bin/env bash'
  echo "case \"\$1\" in --cube* | --check-model=*) exec $(printf %q "$build/tarvik") \"\$@\" ;; esac"
  echo "echo \$\$ >>$(printf %q "$work/sleepers")"
  echo 'exec sleep 300'
} >"$sleepy"
chmod +x "$sleepy"
for how in SIGTERM --time=10; do
  : >"$work/sleepers"
  opts=(--slurm --jobs=2 --cube-depth=3 --conqueror=tarvik --tarvik="$sleepy" --workdir="$work/stop")
  [ $how = SIGTERM ] || opts+=("$how")
  start=$SECONDS
  "$cnc" "${opts[@]}" "$work/php76.cnf" >"$work/stop.out" 2>&1 &
  runner=$!
  if [ $how = SIGTERM ]; then
    for _ in $(seq 60); do
      [ "$(wc -l <"$work/sleepers")" -ge 2 ] && break
      sleep 1
    done
    kill -TERM $runner
  fi
  wait $runner
  st=$?
  left=$(squeue -h -o %i 2>&1)
  running=""
  while read -r pid; do
    # a zombie has ended (it waits for init to reap it)
    [ -n "$pid" ] && [[ "$(ps -o stat= -p "$pid" | tr -d " ")" == [^Z]* ]] && running="$running $pid"
  done <"$work/sleepers"
  if [ $st = 0 ] && grep -qx 's UNKNOWN' "$work/stop.out" && [ -z "$left" ] && [ -z "$running" ] &&
    [ "$(wc -l <"$work/sleepers")" -ge 2 ]; then
    echo "slurm-test: stopped by $how after $((SECONDS - start)) s: UNKNOWN, no job or conqueror left"
  else
    fail "stopped by $how: exit $st; squeue lists '$left'; still running:$running"
    sed 's/^/  /' "$work/stop.out"
    for pid in $running; do kill -KILL "$pid" 2>/dev/null; done
  fi
done

[ $failed = 0 ] && echo "slurm-test: passed"
exit $failed
