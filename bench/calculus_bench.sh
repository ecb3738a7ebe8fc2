#!/bin/sh
# Whole-process calculus timings: each session is piped through "vorelix -t"
# a number of times, and its time is reported as a ratio to a trivial session
# (start, one constant, end) measured in the same run.  Where the peer
# systems gp and ginsh are installed, the same work is timed with them as
# whole processes, start-up included, next to their own trivial session.
# No assertions: the machines are shared and the numbers are for comparison.
#
# usage: bench/calculus_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-10}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

now() { date +%s.%N; }

# The expanded (x+y+1)(x+y+2)...(x+y+20): 231 terms, written out once.
POLY=$(awk 'BEGIN {
    c[0, 0] = 1
    for (k = 1; k <= 20; k++) {
        delete d
        for (i = 0; i < k; i++) for (j = 0; i + j < k; j++) if ((i, j) in c) {
            d[i + 1, j] += c[i, j]; d[i, j + 1] += c[i, j]; d[i, j] += k * c[i, j]
        }
        delete c
        for (key in d) c[key] = d[key]
    }
    s = ""
    for (i = 0; i <= 20; i++) for (j = 0; i + j <= 20; j++)
        s = s (s == "" ? "" : " + ") sprintf("%.0f*x^%d*y^%d", c[i, j], i, j)
    print s
}')

run() {  # run COMMAND INPUT: seconds per session over REPS sessions
    start=$(now)
    i=0
    while [ $i -lt "$REPS" ]; do
        printf '%b' "$2" | $1 >/dev/null 2>&1
        i=$((i + 1))
    done
    end=$(now)
    echo "$start $end $REPS" | awk '{ printf "%.6f", ($2 - $1) / $3 }'
}

row() {  # row NAME SECONDS BASE
    printf '%-44s %10s %8s\n' "$1" "$2" "$(echo "$2 $3" | awk '{ printf "%.2f", $1 / $2 }')"
}

echo "== vorelix (ratio to a trivial session)"
base=$(run "$VX -t -m 4" '1+1\n')
printf '%-44s %10s %8s\n' session "s/session" ratio
row trivial "$base" "$base"
bench() { row "$1" "$(run "$VX -t -m 4" "$2")" "$base"; }
bench "entry of the expanded product (231 terms)" "y=$POLY\n"
bench "derivative of the expanded product" "y=$POLY\nderivative x\n"
bench "taylor e#^x about 0, order 20" 'y=e#^x\ntaylor x\n0\n20\n'
bench "simpson, 1000 partitions, x^5-3x^3+2x-7" 'y=x^5-3*x^3+2*x-7\nnintegrate x\n0\n2\n'
bench "simpson, 10^4 partitions" 'y=x^5-3*x^3+2*x-7\nnintegrate x 10000\n0\n2\n'
bench "simpson, 10^5 partitions" 'y=x^5-3*x^3+2*x-7\nnintegrate x 100000\n0\n2\n'
bench "simpson, 10^6 partitions" 'y=x^5-3*x^3+2*x-7\nnintegrate x 1000000\n0\n2\n'
bench "simpson with a symbol (a*x^5...), 10^3" 'y=a*x^5-3*x^3+2*x-7\nnintegrate x 1000\n0\n2\n'
bench "simpson with a symbol (a*x^5...), 10^4" 'y=a*x^5-3*x^3+2*x-7\nnintegrate x 10000\n0\n2\n'
bench "integrate definite x^5-3x^3+2x-7 on [0,2]" 'y=x^5-3*x^3+2*x-7\nintegrate definite x\n0\n2\n'

if command -v gp >/dev/null 2>&1; then
    echo "== gp (ratio to its own trivial session)"
    gbase=$(run "gp -q -f" '1+1\n')
    row trivial "$gbase" "$gbase"
    gbench() { row "$1" "$(run "gp -q -f" "$2")" "$gbase"; }
    gbench "derivative of the expanded product" 'deriv(prod(k=1,20,x+y+k),x)\n'
    gbench "taylor exp(x) about 0, order 20" 'exp(x+O(x^21))\n'
    # Simpson's rule as an explicit sum: weight 4 at odd, 2 at even points
    SIMPSON='f(t)=t^5-3*t^3+2*t-7\nh=2./N\n(f(0)+f(2)+sum(i=1,N-1,(3-(-1)^i)*f(i*h)))*h/3\n'
    gbench "simpson, 1000 partitions" "N=1000\n$SIMPSON"
    gbench "simpson, 10^4 partitions" "N=10000\n$SIMPSON"
    gbench "simpson, 10^6 partitions" "N=1000000\n$SIMPSON"
fi

if command -v ginsh >/dev/null 2>&1; then
    echo "== ginsh (ratio to its own trivial session)"
    PROD=$(awk 'BEGIN { for (k = 1; k <= 20; k++) printf "%s(x+y+%d)", (k > 1 ? "*" : ""), k }')
    ibase=$(run ginsh '1+1;\n')
    row trivial "$ibase" "$ibase"
    ibench() { row "$1" "$(run ginsh "$2")" "$ibase"; }
    ibench "derivative of the expanded product" "diff(expand($PROD),x);\n"
    ibench "taylor exp(x) about 0, order 20" 'series(exp(x),x==0,21);\n'
fi
