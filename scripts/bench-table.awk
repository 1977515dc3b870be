# The per-family table of scripts/bench.sh, read from its results.tsv (run
# with -F '\t' -v limit=SECONDS). Median times run over all instances of the
# family, an unsolved run counting as longer than the limit, so a median
# printed as ">limit" means that half the instances or more were not solved.
# The ratio tarvik/minisat is the median of the per-instance ratios over the
# instances both solved, each time raised to the clock's resolution of 0.01 s
# first; the branch count is the median over the instances tarvik solved.

function fmtRatio(m) { return m == "-" ? m : sprintf("%.2f", m) }
# Adds one instance's three runs to group g.
function add(g, t, m, c, tb) {
  inst[g]++
  if (solved(t[5])) { solvedT[g]++; nb[g]++; branch[g, nb[g]] = tb + 0 }
  if (t[5] == "WRONG") wrong[g]++
  if (t[5] == "ERROR") errors[g]++
  timeT[g, inst[g]] = solved(t[5]) ? t[6] + 0 : UNSOLVED
  timeM[g, inst[g]] = solved(m[5]) ? m[6] + 0 : UNSOLVED
  timeC[g, inst[g]] = solved(c[5]) ? c[6] + 0 : UNSOLVED
  if (solved(t[5]) && solved(m[5])) {
    nr[g]++
    ratio[g, nr[g]] = atLeastTick(t[6] + 0) / atLeastTick(m[6] + 0)
  }
}

function copy(src, g, n, dst, i) {
  for (i = 1; i <= n; i++) dst[i] = src[g, i]
}

function line(name, g, v) {
  split("", v); copy(timeT, g, inst[g], v); tmed = fmtTime(median(v, inst[g]))
  split("", v); copy(timeM, g, inst[g], v); mmed = fmtTime(median(v, inst[g]))
  split("", v); copy(timeC, g, inst[g], v); cmed = fmtTime(median(v, inst[g]))
  split("", v); copy(ratio, g, nr[g], v); rmed = fmtRatio(median(v, nr[g]))
  split("", v); copy(branch, g, nb[g], v); bmed = fmtCount(median(v, nb[g]))
  printf "%-12s %5d %6d %5d %4d %8s %8s %8s %8s %10s\n", name, inst[g],
    solvedT[g], wrong[g], errors[g], tmed, mmed, cmed, rmed, bmed
}

BEGIN { UNSOLVED = 1e300 }
NR == 1 { next }
{
  key = $1
  if (!(key in seen)) { seen[key] = 1; order[++npaths] = key; fam[key] = $2 }
  for (i = 1; i <= NF; i++) cell[key, $4, i] = $i
}
END {
  nfam = 0
  for (p = 1; p <= npaths; p++) {
    key = order[p]; f = fam[key]
    if (!(f in famSeen)) { famSeen[f] = 1; famOrder[++nfam] = f }
    for (i = 1; i <= 10; i++) {
      t[i] = cell[key, "tarvik", i]
      m[i] = cell[key, "minisat", i]
      c[i] = cell[key, "cadical", i]
    }
    add(f, t, m, c, t[7])
    add("\001total", t, m, c, t[7])
  }
  printf "%-12s %5s %6s %5s %4s %8s %8s %8s %8s %10s\n", "family", "inst",
    "solved", "wrong", "err", "tarvik", "minisat", "cadical", "t/m", "branches"
  for (k = 1; k <= nfam; k++) line(famOrder[k], famOrder[k])
  line("total", "\001total")
  printf "solved, wrong, err: tarvik's runs. tarvik, minisat, cadical: median\n" \
    "seconds, an unsolved run counted as over the %ss limit. t/m: median\n" \
    "ratio on the instances both solved. branches: tarvik's median \"DPL\n" \
    "called\" count on the instances it solved.\n", limit
}
