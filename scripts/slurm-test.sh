#!/usr/bin/env bash
# Runs tarvik-cnc --slurm through a one-node Slurm cluster started here, on
# this machine (slurm-wlm and munge, as root; all state in one temporary
# folder). If the cluster does not come up within a minute, or the packages
# or rights are missing, it says it skipped and exits 0. Stops only the
# daemons it started. Usage: scripts/slurm-test.sh BUILD_DIR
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
[ $failed = 0 ] && echo "slurm-test: passed"
exit $failed
