# shellcheck shell=bash
# Sourced by the scripts that check proofs with drat-trim (fuzz.sh,
# regress.sh); defines one function.
#
# drat_verdict DRATTRIM CNF PROOF SECS: prints nothing when drat-trim takes
# PROOF for a DRAT refutation of CNF both backward (its default: the lemmas a
# conflict needs) and forward (-f: every lemma), each within SECS seconds of
# wall time; otherwise one line saying why not. drat-trim's exit status says
# nothing and its lines start with a carriage return. When a lemma fails RAT
# on its first literal, drat-trim tries the others and accepts the lemma if
# one passes, with the warning "RAT check on proof pivot failed"; DRAT allows
# the first literal alone, so that counts as a rejection.
drat_verdict() {
  local drat=$1 cnf=$2 proof=$3 secs=$4 mode flag out status
  out=$(mktemp "${TMPDIR:-/tmp}/tarvik-drat.XXXXXX") || return
  for mode in backward forward; do
    flag=""
    [ "$mode" = forward ] && flag=-f
    # shellcheck disable=SC2086 # no flag backward
    timeout -k 2 "$secs" "$drat" "$cnf" "$proof" $flag 2>&1 | tr -d '\r' >"$out"
    status=${PIPESTATUS[0]}
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      echo "proof not checked by drat-trim ($mode) in $secs s"
      break
    fi
    if ! grep -qx 's VERIFIED' "$out"; then
      echo "proof rejected by drat-trim ($mode): $(grep -m1 -e 'failed' -e '^s ' "$out" | head -c 200)"
      break
    fi
    if grep -q 'RAT check on proof pivot failed' "$out"; then
      echo "proof accepted by drat-trim ($mode) only through RAT on a later literal: $(grep -m1 'pivot failed' "$out" | head -c 200)"
      break
    fi
  done
  rm -f "$out"
}
