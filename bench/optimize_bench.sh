#!/bin/sh
# Whole-process timings of optimize on expressions without repeats, of about
# 500, 2000 and 8000 tokens.  Each session is piped through "vorelix -t" a
# number of times; times are reported as ratios to a trivial session (start,
# one constant, end) and to the same session without the optimize line, so
# the share of optimize itself shows.  No assertions: the machines are shared
# and the numbers are only for comparison.
#
#   distinct:  y = x1*(a1 + b1 + c1 + d1) + x2*(a2 + ...) + ...   every
#              group holds other variables
#   alike:     y = 2*(x + 3*y + z + w)^2 + 3*(x + 4*y + z + w)^2 + ...   every
#              group holds the same variables, only the constants differ,
#              so each candidate has to be compared in full
#
# usage: bench/optimize_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-10}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

now() { date +%s.%N; }

run() {  # run INPUT-FILE: seconds per session over REPS sessions
    start=$(now)
    i=0
    while [ $i -lt "$REPS" ]; do
        "$VX" -t <"$1" >/dev/null 2>&1
        i=$((i + 1))
    done
    end=$(now)
    echo "$start $end $REPS" | awk '{ printf "%.6f", ($2 - $1) / $3 }'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# expression KIND TERMS: the right side of y = ... on one line
expression() {
    awk -v kind="$1" -v n="$2" 'BEGIN {
        for (i = 1; i <= n; i++) {
            if (i > 1) printf " + "
            if (kind == "distinct") printf "x%d*(a%d + b%d + c%d + d%d)", i, i, i, i, i
            else printf "%d*(x + %d*y + z + w)^2", i + 1, i + 2
        }
        printf "\n"
    }'
}

printf '1+1\n' >"$tmp/trivial"
run "$tmp/trivial" >/dev/null  # warm-up: caches and page tables
base=$(run "$tmp/trivial")
printf '%-22s %7s %10s %10s %10s\n' session tokens "s/session" "x trivial" "x entry"
printf '%-22s %7s %10s %10s %10s\n' trivial 1 "$base" 1.00 -

# Terms per size: a distinct term is 9 tokens and an alike term 11, plus
# the operator before it.
for size in "distinct 50" "distinct 200" "distinct 800" "alike 42" "alike 167" "alike 667"; do
    set -- $size
    kind=$1
    terms=$2
    e=$(expression "$kind" "$terms")
    tokens=$(awk -v k="$kind" -v n="$terms" 'BEGIN { print (k == "distinct" ? 10 : 12) * n - 1 }')
    printf 'y = %s\n' "$e" >"$tmp/entry"
    printf 'y = %s\noptimize\n' "$e" >"$tmp/optimize"
    t_entry=$(run "$tmp/entry")
    t_opt=$(run "$tmp/optimize")
    printf '%-22s %7s %10s %10s %10s\n' "$kind entry" "$tokens" "$t_entry" \
        "$(echo "$t_entry $base" | awk '{ printf "%.2f", $1 / $2 }')" 1.00
    printf '%-22s %7s %10s %10s %10s\n' "$kind + optimize" "$tokens" "$t_opt" \
        "$(echo "$t_opt $base" | awk '{ printf "%.2f", $1 / $2 }')" \
        "$(echo "$t_opt $t_entry" | awk '{ printf "%.2f", $1 / $2 }')"
done
