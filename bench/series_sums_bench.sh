#!/bin/sh
# Whole-process timings of Taylor series by division, a sum in closed form and
# a sum to infinity: each session is piped through "vorelix -t" a number of
# times and reported as a ratio to a trivial session (start, one constant,
# end) measured in the same run, with the growth of the series from order 20
# to order 100 (the trivial session's time taken off first; 5.0 would be
# linear in the order).  Where gp is installed, the same series and the sum
# to infinity are timed with it next to its own trivial session (gp has no
# symbolic sum).  No assertions: the machines are shared and the numbers are
# only for comparison.
#
# usage: bench/series_sums_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-5}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

now() { date +%s.%N; }

run() {  # run INPUT [COMMAND]: time REPS sessions, print seconds per session
    start=$(now)
    i=0
    while [ $i -lt "$REPS" ]; do
        printf '%b' "$1" | ${2:-"$VX" -t} >/dev/null 2>&1
        i=$((i + 1))
    done
    end=$(now)
    echo "$start $end $REPS" | awk '{ printf "%.6f", ($2 - $1) / $3 }'
}

ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
growth() { echo "$1 $2 $3" | awk '{ d = $1 - $3; if (d <= 0) d = 1e-6; printf "%.2f", ($2 - $3) / d }'; }

row() { printf '%-40s %10s %9s %8s\n' "$1" "$2" "$3" "$4"; }

base=$(run '1+1\n')
row session "s/session" ratio growth
row trivial "$base" 1.00
t20=$(run 'y=1/(1-x-x^2)\ntaylor x\n0\n20\n')
t100=$(run 'y=1/(1-x-x^2)\ntaylor x\n0\n100\n')
row "taylor 1/(1-x-x^2), order 20" "$t20" "$(ratio "$t20" "$base")"
row "taylor 1/(1-x-x^2), order 100" "$t100" "$(ratio "$t100" "$base")" "$(growth "$t20" "$t100" "$base")"
ts=$(run 'y=k^2\nsum k 1 n\n')
row "sum of k^2 from 1 to n" "$ts" "$(ratio "$ts" "$base")"
ti=$(run 'y=1/k^2\nsum k 1 inf\n')
row "sum of 1/k^2 from 1 to inf" "$ti" "$(ratio "$ti" "$base")"

if command -v gp >/dev/null 2>&1; then
    echo "== gp (ratio to its own trivial session)"
    gbase=$(run '1+1\n' "gp -q -f")
    row trivial "$gbase" 1.00
    g20=$(run '1/(1-x-x^2)+O(x^21)\n' "gp -q -f")
    g100=$(run '1/(1-x-x^2)+O(x^101)\n' "gp -q -f")
    row "series 1/(1-x-x^2), order 20" "$g20" "$(ratio "$g20" "$gbase")"
    row "series 1/(1-x-x^2), order 100" "$g100" "$(ratio "$g100" "$gbase")" "$(growth "$g20" "$g100" "$gbase")"
    gi=$(run 'sumpos(k=1,1/k^2)\n' "gp -q -f")
    row "sumpos 1/k^2" "$gi" "$(ratio "$gi" "$gbase")"
    echo "== vorelix over gp, whole sessions"
    row "taylor order 20" "" "$(ratio "$t20" "$g20")"
    row "taylor order 100" "" "$(ratio "$t100" "$g100")"
    row "sum 1/k^2 to inf" "" "$(ratio "$ti" "$gi")"
fi
