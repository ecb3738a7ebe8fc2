#!/bin/sh
# Whole-process solve timings: each session is piped through "vorelix -t" a
# number of times, and its time is reported as a ratio to a trivial session
# (start, one constant, end) measured in the same run.  No assertions: the
# machines are shared and the numbers are only for comparison.
#
# usage: bench/solve_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-20}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

now() { date +%s.%N; }

run() {  # run NAME INPUT: time REPS sessions, print seconds per session
    start=$(now)
    i=0
    while [ $i -lt "$REPS" ]; do
        printf '%b' "$2" | "$VX" -t >/dev/null 2>&1
        i=$((i + 1))
    done
    end=$(now)
    echo "$start $end $REPS" | awk '{ printf "%.6f", ($2 - $1) / $3 }'
}

base=$(run trivial '1+1\n')
printf '%-28s %10s %8s\n' session "s/session" ratio
printf '%-28s %10s %8s\n' trivial "$base" 1.00

bench() {
    t=$(run "$1" "$2")
    printf '%-28s %10s %8s\n' "$1" "$t" "$(echo "$t $base" | awk '{ printf "%.2f", $1 / $2 }')"
}

bench linear 'a*x + b = c*x + d\nx\n'
bench quadratic 'x^2 + 3*x + 2 = 0\nx\n'
bench biquadratic 'x^4 + x^2 - 2 = 0\nx\n'
bench rational '(x+1)/(x-1) = y\nx\n'
bench cube-root 'y = (x+1)^(1/3)\nx\n'
bench nested-powers '((2*x+y)^3 + 5)^2 = z\nx\n'
bench "ten solves in a row" 'a*x^2+b*x+c=0\nx\n#1\nx\ny=3x+2\nx\ny=(x+1)/(x-1)\nx\n2^x=8\nx\n1/x=3\nx\nx%5=2\nx\nx^2=4\nx\nx^3=8\nx\nx^6+x^3+1=0\nx\n'
