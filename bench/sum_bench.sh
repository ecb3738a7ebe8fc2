#!/bin/sh
# Whole-process timings of the sum and product commands: each session is
# piped through "vorelix -t" a number of times and reported as a ratio to a
# trivial session (start, one constant, end) measured in the same run, with
# the growth from 10^4 to 10^5 terms (10.0 is linear; the trivial session's
# time is taken off first).  Where gp is installed, the same sums are timed
# with it as whole processes, next to its own trivial session.  No
# assertions: the machines are shared and the numbers are only for
# comparison.
#
# usage: bench/sum_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-3}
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

base=$(run '1+1\n')
printf '%-36s %10s %9s %8s\n' session "s/session" ratio growth
printf '%-36s %10s %9s\n' trivial "$base" 1.00

rows() {  # rows NAME T4 T5 BASE: the two sizes and the growth
    t4=$2 t5=$3 base=$4
    printf '%-36s %10s %9s\n' "$1, 10^4 terms" "$t4" "$(ratio "$t4" "$base")"
    printf '%-36s %10s %9s %8s\n' "$1, 10^5 terms" "$t5" "$(ratio "$t5" "$base")" \
        "$(ratio "$(echo "$t5 $base" | awk '{ print $1 - $2 }')" "$(echo "$t4 $base" | awk '{ print $1 - $2 }')")"
}

bench() {  # bench NAME FORMULA COMMAND: 10^4 and 10^5 terms
    rows "$1" "$(run "$2\n$3 x 1 10000\n")" "$(run "$2\n$3 x 1 100000\n")" "$base"
}

bench "sum of x" 'y=x' sum
bench "sum of x^2+1/x" 'y=x^2+1/x' sum
bench "sum of (x+a)^2/(x+1)" 'y=(x+a)^2/(x+1)' sum
bench "product of 1+1/x^2" 'y=1+1/x^2' product

if command -v gp >/dev/null 2>&1; then
    echo "== gp (ratio to its own trivial session)"
    gbase=$(run '1+1\n' "gp -q -f")
    printf '%-36s %10s %9s\n' trivial "$gbase" 1.00
    gbench() {  # gbench NAME LOOP: LOOP with N = 10^4 and 10^5
        rows "$1" "$(run "N=10000\n$2\n" "gp -q -f")" "$(run "N=100000\n$2\n" "gp -q -f")" "$gbase"
    }
    gbench "sum of x" 'sum(x=1,N,x)'
    gbench "sum of x^2+1/x" 'sum(x=1,N,x^2+1./x)'
    gbench "sum of (x+a)^2/(x+1)" 'sum(x=1,N,(x+a)^2/(x+1.))'
    gbench "product of 1+1/x^2" 'prod(x=1,N,1+1./x^2)'
fi
