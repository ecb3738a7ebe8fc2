#!/bin/sh
# Whole-process timings of polynomial division and GCD through the divide
# command: each session is piped through "vorelix -t" a number of times and
# its time is reported as a ratio to a trivial session (start, one constant,
# end) measured in the same run.  The division of x^n - 1 by x - 1 runs for
# several n, so the growth with n shows.  Where gp (pari-gp) or ginsh
# (ginac-tools) is installed, the same work is timed there too, start-up
# included, and shown as a ratio to the same trivial Vorelix session.  No
# assertions: the machines are shared and the numbers are only for comparison.
#
# usage: bench/poly_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-20}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

. "$(dirname "$0")/timing.inc"


base=$(time_cmd '1+1\n' "$VX" -t)
GP=$(command -v gp)
GINSH=$(command -v ginsh)
printf '%-34s %10s %7s %10s %7s %10s %7s\n' session "vorelix s" ratio "gp s" ratio "ginsh s" ratio
printf '%-34s %10s %7s\n' trivial "$base" 1.00

# bench NAME VORELIX-INPUT GP-INPUT GINSH-INPUT
bench() {
    t=$(time_cmd "$2" "$VX" -t)
    line=$(printf '%-34s %10s %7s' "$1" "$t" "$(ratio "$t" "$base")")
    if [ -n "$GP" ]; then
        g=$(time_cmd "$3" "$GP" -q -f)
        line="$line $(printf '%10s %7s' "$g" "$(ratio "$g" "$base")")"
    fi
    if [ -n "$GINSH" ]; then
        h=$(time_cmd "$4" "$GINSH")
        line="$line $(printf '%10s %7s' "$h" "$(ratio "$h" "$base")")"
    fi
    echo "$line"
}

for n in 50 100 200 400; do
    bench "divide x^$n-1 by x-1" "divide\nx^$n-1\nx-1\n" "divrem(x^$n-1,x-1)\ngcd(x^$n-1,x-1)\n" \
        "quo(x^$n-1,x-1,x);rem(x^$n-1,x-1,x);gcd(x^$n-1,x-1);\n"
done

# Dense degree 10 with a common factor of degree 5, in x; then with the
# common factor in x and y (cofactors in x, so that the division in x always
# has a constant leading coefficient).
F='(x^5+2*x^4-3*x^3+x^2-x+4)'
P='(2*x^5-x^4+3*x^3+5*x^2+x-2)'
Q='(x^5+3*x^4+x^3-2*x^2+4*x+1)'
G='(x^5+x^3*y^2+2*x*y^4+y+3)'
bench "GCD dense degree 10 in x" "divide\n$F*$P\n$F*$Q\n" "gcd($F*$P,$F*$Q)\n" \
    "gcd(expand($F*$P),expand($F*$Q));\n"
bench "GCD degree 10 in x and y" "divide\n$G*$P\n$G*$Q\n" "gcd($G*$P,$G*$Q)\n" \
    "gcd(expand($G*$P),expand($G*$Q));\n"
# Cancelling fractions: the simplify command runs polydiv_simp (and the
# rest of the full simplifier); bench_poly_bench times polydiv_simp alone.
bench "simplify (x^8-1)/(x^2-1)" "(x^8-1)/(x^2-1)\nsimplify\n" "(x^8-1)/(x^2-1)\n" \
    "normal((x^8-1)/(x^2-1));\n"
bench "simplify (x^60-1)/(x^12-1)" "(x^60-1)/(x^12-1)\nsimplify\n" "(x^60-1)/(x^12-1)\n" \
    "normal((x^60-1)/(x^12-1));\n"
bench "simplify ((x+y)^12-1)/((x+y)^4-1)" "((x+y)^12-1)/((x+y)^4-1)\nsimplify\n" \
    "((x+y)^12-1)/((x+y)^4-1)\n" "normal(((x+y)^12-1)/((x+y)^4-1));\n"
