#!/bin/sh
# How the cost of simplifying grows with nesting depth, and of iterating a
# formula that nests itself once per step.  Each session is piped through
# "vorelix -t"; its time is printed next to the growth factor over the
# previous row (2.0 per doubling is linear, 4.0 quadratic, 8.0 cubic).
# A session that runs past LIMIT seconds is stopped and shown as such.
# No assertions: the machines are shared and the numbers are for comparison.
#
#  1. calculate (all values left in place) of y = (2*(...(2*(x) % z)+1...) % z) + 1
#     nested 100, 200, 400, 800 and 1600 deep;
#  2. calculate x N on y = (2x % z) + 1 with z left in place and start 1, for
#     N = 100 to 10000 at the default work area (each step nests the value
#     once more, until "Expression too big!" or until the iteration stops
#     itself because its steps take too long; then the steps reached are
#     shown).
#
# usage: bench/nesting_bench.sh [path/to/vorelix] [limit-seconds]
VX=${1:-build/vorelix}
LIMIT=${2:-120}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

now() { date +%s.%N; }

nested() {  # the formula nested $1 deep, as an entry and a calculate
    awk -v d="$1" 'BEGIN {
        s = "x"
        for (i = 0; i < d; i++) s = "(2*(" s ") % z)+1"
        print "y = " s; print "calculate"; print ""; print ""
    }'
}

timed() {  # timed INPUT-FILE: seconds, or "> LIMIT s" when stopped; the output in $out
    start=$(now)
    if timeout "$LIMIT" "$VX" -t <"$1" >"$out" 2>&1 || [ $? -ne 124 ]; then
        end=$(now)
        echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
    else
        echo "> $LIMIT"
    fi
}

row() {  # row LABEL SECONDS PREVIOUS
    echo "$1 $2 $3" | awk '{
        if ($2 == ">") { printf "%-28s %10s s\n", $1, "> " $3; next }
        g = ($3 != "" && $3 + 0 > 0) ? sprintf("x%.1f", $2 / $3) : ""
        printf "%-28s %10.3f s  %s\n", $1, $2, g
    }'
}

tmp=$(mktemp)
out=$(mktemp)
trap 'rm -f "$tmp" "$out"' EXIT

echo "simplifying the nested formula (calculate, values left in place)"
prev=""
for d in 100 200 400 800 1600; do
    nested "$d" >"$tmp"
    t=$(timed "$tmp")
    row "depth=$d" "$t" "$prev"
    case $t in ">"*) prev="" ;; *) prev=$t ;; esac
done

echo "calculate x N on y = (2x % z) + 1, z left in place, start 1"
prev=""
for n in 100 200 400 1000 10000; do
    printf 'y = (2x %% z) + 1\ncalculate x %d\n\n1\n' "$n" >"$tmp"
    t=$(timed "$tmp")
    row "iterations=$n" "$t" "$prev"
    # The iteration stops by itself when its steps take too long: show how
    # far it came.
    grep -o 'stopped after [0-9]* of [0-9]* steps' "$out" |
        sed 's/^/    /'
    case $t in ">"*) prev="" ;; *) prev=$t ;; esac
done
