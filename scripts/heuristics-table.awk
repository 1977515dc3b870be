# The tables of scripts/heuristics.sh, read from its results.tsv (run with
# -F '\t' -v limit=SECONDS -v configs="LABEL ..."; with -v markdown=1 the
# README's tables instead). For each family and configuration: instances,
# solved, wrong, errors, the median time over all instances (an unsolved run
# counting as longer than the limit, so ">limit" means that half or more were
# not solved), the median "DPL called" count over the instances solved, and
# PAR-2: the mean time with every unsolved or wrong run counted as twice the
# limit. Then, per family, the heuristic (-h 0 .. 5) with the lowest PAR-2,
# compared in hundredths of a second (the clock's resolution), the default
# winning ties and then the lowest number, and its PAR-2 as a ratio to the
# default's and to minisat's, each PAR-2 raised to 0.01 s first.

# s in whole hundredths of a second, the clock's resolution.
function cent(s) { return int(s * 100 + 0.5) }

# Adds one run (the fields of the current record) to group g, config c.
function add(g, c) {
  n = ++inst[g, c]
  if (solved($5)) {
    solvedN[g, c]++
    times[g, c, n] = $6 + 0
    par[g, c] += $6 + 0
    if ($7 != "NA") branch[g, c, ++nb[g, c]] = $7 + 0
  } else {
    times[g, c, n] = UNSOLVED
    par[g, c] += 2 * limit
  }
  if ($5 == "WRONG") wrong[g, c]++
  if ($5 == "ERROR") errors[g, c]++
}

function stats(g, c, v, i) {
  split("", v)
  for (i = 1; i <= inst[g, c]; i++) v[i] = times[g, c, i]
  med = fmtTime(median(v, inst[g, c]))
  split("", v)
  for (i = 1; i <= nb[g, c]; i++) v[i] = branch[g, c, i]
  bmed = fmtCount(median(v, nb[g, c]))
  par2 = inst[g, c] ? par[g, c] / inst[g, c] : 0
}

BEGIN {
  UNSOLVED = 1e300
  ncfg = split(configs, cfg, " ")
}
NR == 1 { next }
{
  if (!($2 in famSeen)) { famSeen[$2] = 1; fam[++nfam] = $2 }
  add($2, $4)
  add("\001total", $4)
}
END {
  fam[nfam + 1] = "\001total"
  for (k = 1; k <= nfam + 1; k++) {
    g = fam[k]; name = k > nfam ? "total" : g
    best[g] = "-h4"
    for (c = 1; c <= ncfg; c++) {
      stats(g, cfg[c])
      P[g, cfg[c]] = par2
      S[g, cfg[c]] = solvedN[g, cfg[c]] + 0
      M[g, cfg[c]] = med
      B[g, cfg[c]] = bmed
      W[g, cfg[c]] = wrong[g, cfg[c]] + 0
      E[g, cfg[c]] = errors[g, cfg[c]] + 0
    }
    for (c = 1; c <= ncfg; c++)
      if (cfg[c] ~ /^-h[0-5]$/ && cent(P[g, cfg[c]]) < cent(P[g, best[g]]))
        best[g] = cfg[c]
  }
  if (markdown) {
    # Solved and PAR-2 per family and configuration.
    printf "| family | inst |"
    for (c = 1; c <= ncfg; c++) printf " %s |", cfg[c]
    printf "\n|---|---:|"
    for (c = 1; c <= ncfg; c++) printf "---:|"
    printf "\n"
    for (k = 1; k <= nfam + 1; k++) {
      g = fam[k]; name = k > nfam ? "**total**" : g
      printf "| %s | %d |", name, inst[g, cfg[1]]
      for (c = 1; c <= ncfg; c++) {
        cell = sprintf("%d · %.2f", S[g, cfg[c]], P[g, cfg[c]])
        if (cfg[c] == best[g]) cell = "**" cell "**"
        if (W[g, cfg[c]]) cell = cell " WRONG " W[g, cfg[c]]
        printf " %s |", cell
      }
      printf "\n"
    }
    # Median time and branches, tarvik's configurations only.
    printf "\n| family |"
    for (c = 1; c <= ncfg; c++) printf " %s |", cfg[c]
    printf "\n|---|"
    for (c = 1; c <= ncfg; c++) printf "---:|"
    printf "\n"
    for (k = 1; k <= nfam + 1; k++) {
      g = fam[k]; name = k > nfam ? "**total**" : g
      printf "| %s |", name
      for (c = 1; c <= ncfg; c++)
        printf " %s |", B[g, cfg[c]] == "-" ? M[g, cfg[c]] : M[g, cfg[c]] " · " B[g, cfg[c]]
      printf "\n"
    }
    exit
  }
  printf "%-14s %-8s %5s %6s %5s %4s %8s %10s %8s\n", "family", "config",
    "inst", "solved", "wrong", "err", "median", "branches", "PAR-2"
  for (k = 1; k <= nfam + 1; k++) {
    g = fam[k]; name = k > nfam ? "total" : g
    for (c = 1; c <= ncfg; c++)
      printf "%-14s %-8s %5d %6d %5d %4d %8s %10s %8.2f\n", name, cfg[c],
        inst[g, cfg[c]], S[g, cfg[c]], W[g, cfg[c]], E[g, cfg[c]],
        M[g, cfg[c]], B[g, cfg[c]], P[g, cfg[c]]
  }
  printf "\n%-14s %-8s %8s %10s %10s\n", "family", "best -h", "PAR-2",
    "/default", "/minisat"
  for (k = 1; k <= nfam + 1; k++) {
    g = fam[k]; name = k > nfam ? "total" : g
    b = best[g]
    printf "%-14s %-8s %8.2f %10.2f %10.2f\n", name, b, P[g, b],
      atLeastTick(P[g, b]) / atLeastTick(P[g, "-h4"]),
      atLeastTick(P[g, b]) / atLeastTick(P[g, "minisat"])
  }
  printf "\nmedian: seconds over all instances, an unsolved run counted as over\n" \
    "the %ss limit. branches: median \"DPL called\" count on the instances\n" \
    "solved. PAR-2: mean seconds, an unsolved or wrong run counted as %ds.\n" \
    "-h4 is the default; -e .. -cpb run the default heuristic with that switch.\n" \
    "best -h: the heuristic 0 .. 5 with the lowest PAR-2 to 0.01 s (the\n" \
    "default on a tie); its PAR-2 over the default's and minisat's, each at\n" \
    "least 0.01 s.\n",
    limit, 2 * limit
}
