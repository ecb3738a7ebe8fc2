#!/bin/sh
# All roots of a random integer polynomial of degree 20 and 50 (coefficients
# in [-99, 99], a fixed seed), whole process: vorelix enters "p = 0" and
# solves it for x, gp prints polroots(p).  Each figure is seconds per
# process over REPS runs, with its ratio to the fastest system at that
# degree, and the growth from degree 20 to 50 for each system.  No
# assertions: the machines are shared and the numbers are for comparison.
#
# usage: bench/poly_roots_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-10}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

now() { date +%s.%N; }

poly() {  # poly DEGREE: a random dense integer polynomial in x
    awk -v n="$1" 'BEGIN {
        srand(n)
        s = "x^" n
        for (k = n - 1; k >= 0; k--) {
            c = int(rand() * 199) - 99
            if (c == 0) c = 1
            s = s sprintf(" %s %d*x^%d", c < 0 ? "-" : "+", c < 0 ? -c : c, k)
        }
        print s
    }'
}

run() {  # run COMMAND INPUT: seconds per process over REPS processes
    start=$(now)
    i=0
    while [ $i -lt "$REPS" ]; do
        printf '%s\n' "$2" | $1 >/dev/null 2>&1
        i=$((i + 1))
    done
    end=$(now)
    echo "$start $end $REPS" | awk '{ printf "%.6f", ($2 - $1) / $3 }'
}

printf '%-8s %-8s %12s %10s\n' degree system "s/process" "x fastest"
for n in 20 50; do
    p=$(poly $n)
    # the solve must give n roots, or the figure means nothing
    count=$(printf '%s\nx\n' "$p = 0" | "$VX" -t 2>&1 | grep -c '^#[0-9]*: x = ')
    [ "$count" -eq "$n" ] || echo "vorelix gave $count roots of $n at degree $n"
    t_vx=$(run "$VX -t" "$(printf '%s\nx' "$p = 0")")
    t_gp=""
    command -v gp >/dev/null 2>&1 && t_gp=$(run "gp -q -f" "polroots($p)")
    best=$t_vx
    [ -n "$t_gp" ] && best=$(echo "$t_vx $t_gp" | awk '{ print ($1 < $2 ? $1 : $2) }')
    printf '%-8s %-8s %12s %10s\n' "$n" vorelix "$t_vx" "$(echo "$t_vx $best" | awk '{ printf "%.2f", $1 / $2 }')"
    [ -n "$t_gp" ] && printf '%-8s %-8s %12s %10s\n' "$n" gp "$t_gp" "$(echo "$t_gp $best" | awk '{ printf "%.2f", $1 / $2 }')"
    eval "vx_$n=$t_vx; gp_$n=$t_gp"
done
echo "growth 20 -> 50: vorelix $(echo "$vx_20 $vx_50" | awk '{ printf "%.2f", $2 / $1 }')" \
    "${gp_20:+gp $(echo "$gp_20 $gp_50" | awk '{ printf "%.2f", $2 / $1 }')}"
