#!/bin/sh
# Solve timings inside one session each: an equation is entered and solved
# REPS times in a row ("#1: equation", then the variable), so process
# start-up is paid once and not timed as solving.  A session that only
# enters the equation REPS times is measured in the same run and subtracted,
# so each figure is the cost of the solves alone; it is reported per solve
# and as a ratio to the cost of one entry.  The output is checked: a session
# in which any solve failed is reported as failed, not timed as a solve.
# No assertions on time: the machines are shared and the numbers are only
# for comparison.
#
# usage: bench/solve_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-200}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# session EQUATION SOLVE: REPS entries of EQUATION, each followed by the
# line SOLVE when it is not empty.
session() {
    printf '%s\n' "$1"
    i=0
    while [ $i -lt "$REPS" ]; do
        printf '#1: %s\n' "$1"
        [ -n "$2" ] && printf '%s\n' "$2"
        i=$((i + 1))
    done
}

# seconds INPUT-FILE: wall time of one session on it; output kept in $work/out
seconds() {
    start=$(now)
    "$VX" -t < "$1" > "$work/out" 2>&1
    end=$(now)
    echo "$start $end" | awk '{ printf "%.6f", $2 - $1 }'
}

printf '%-22s %12s %14s\n' equation "us/solve" "x one entry"

bench() {  # bench NAME EQUATION
    session "$2" "" > "$work/enter"
    session "$2" x > "$work/solve"
    t_enter=$(seconds "$work/enter")
    t_solve=$(seconds "$work/solve")
    solved=$(grep -c -E '^#1: x = |Equation was' "$work/out")
    if grep -q -E 'Solve failed|aborted' "$work/out" || [ "$solved" -lt "$REPS" ]; then
        printf '%-22s %s\n' "$1" "FAILED (see: $2)"
        return
    fi
    t_base=$(seconds "$work/enter")  # again, after the solve, against drift
    echo "$t_enter $t_base $t_solve $REPS" | awk -v name="$1" '{
        enter = ($1 < $2 ? $1 : $2);
        per_solve = ($3 - enter) / $4; per_entry = enter / ($4 + 1);
        printf "%-22s %12.1f %14.2f\n", name, per_solve * 1e6, per_solve / per_entry }'
}

bench linear 'a*x + b = c*x + d'
bench quadratic 'x^2 + 3*x + 2 = 0'
bench biquadratic 'x^4 + x^2 - 2 = y'
bench rational '(x+1)/(x-1) = y'
bench cube-root 'y = (x+1)^(1/3)'
bench nested-powers '((2*x+y)^3 + 5)^2 = z'
bench exponential '2^x = 8'
bench modulus 'x%5 = 2'
