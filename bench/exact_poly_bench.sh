#!/bin/sh
# Whole-process timings of exact polynomial GCDs, factoring, cancellation
# and division beside gp (pari-gp) and ginsh (ginac-tools), start-up
# included.  Each row shows the median seconds per run of each program and
# the ratio of Vorelix to the fastest peer; the programs run in turn, one
# run each, so that a change in the machine's speed meets all three alike.
# Each series (GCD of degree 10 to 80, (x+1)^n, x^n - 1) also shows how each
# program's time grows with n, as the ratio to the series' first row.  No
# assertions: the machines are shared and the numbers are only for
# comparison.
#
# usage: bench/exact_poly_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-15}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

. "$(dirname "$0")/timing.inc"

GP=$(command -v gp)
GINSH=$(command -v ginsh)

printf '%-40s %9s %9s %9s %8s   %s\n' work "vorelix" "gp" "ginsh" "vx/best" "growth vx gp ginsh"

# once INPUT COMMAND...: the seconds of one run of COMMAND with INPUT.
once() {
    input=$1
    shift
    start=$(now)
    printf '%b' "$input" | "$@" >/dev/null 2>&1
    end=$(now)
    echo "$start $end" | awk '{ printf "%.6f", $2 - $1 }'
}
# median LIST: the median of the numbers in LIST.
median() { echo "$1" | tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { printf "%.6f", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# row NAME VORELIX-INPUT GP-INPUT GINSH-INPUT [VORELIX-ARGS]: one row; with
# SERIES set, the growth against the first row of the series as well.
row() {
    vs=; gs=; hs=
    i=0
    while [ $i -lt "$REPS" ]; do
        vs="$vs $(once "$2" "$VX" -t $5)"
        [ -n "$GP" ] && gs="$gs $(once "$3" "$GP" -q -f)"
        [ -n "$GINSH" ] && hs="$hs $(once "$4" "$GINSH")"
        i=$((i + 1))
    done
    v=$(median "$vs")
    g=-; h=-; best=
    if [ -n "$GP" ]; then g=$(median "$gs"); best=$g; fi
    if [ -n "$GINSH" ]; then
        h=$(median "$hs")
        if [ -z "$best" ] || [ "$(echo "$h $best" | awk '{ print ($1 < $2) }')" = 1 ]; then best=$h; fi
    fi
    r=-
    [ -n "$best" ] && r=$(ratio "$v" "$best")
    growth=
    if [ -n "$SERIES" ]; then
        if [ -z "$first_v" ]; then first_v=$v; first_g=$g; first_h=$h; fi
        growth="$(ratio "$v" "$first_v")"
        [ "$g" != - ] && growth="$growth $(ratio "$g" "$first_g")"
        [ "$h" != - ] && growth="$growth $(ratio "$h" "$first_h")"
    fi
    printf '%-40s %9s %9s %9s %8s   %s\n' "$1" "$v" "$g" "$h" "$r" "$growth"
}
series() { SERIES=1; first_v=; first_g=; first_h=; }
end_series() { SERIES=; }

# A dense polynomial of degree d in x with small integer coefficients from
# seed s, leading coefficient 1.
dense() {
    awk -v d="$1" -v s="$2" 'BEGIN {
        t = "x^" d
        for (k = d - 1; k >= 0; k--) {
            c = (k * 7 + s * 13 + 3) % 11 - 5
            if (c == 0) c = 1
            t = t (c < 0 ? "" : "+") c "*x^" k
        }
        print "(" t ")"
    }'
}
# The same in x and y: total degree d, every monomial x^i*y^j with i+j <= d.
dense2() {
    awk -v d="$1" -v s="$2" 'BEGIN {
        t = "x^" d
        for (i = 0; i <= d; i++) for (j = 0; j <= d - i; j++) {
            if (i == d) continue
            c = (i * 7 + j * 5 + s * 13 + 3) % 11 - 5
            if (c == 0) continue
            t = t (c < 0 ? "" : "+") c "*x^" i "*y^" j
        }
        print "(" t ")"
    }'
}

series
for n in 10 20 40 80; do
    h=$((n / 2))
    F=$(dense $h 1); P=$(dense $h 2); Q=$(dense $h 3)
    row "GCD dense degree $n in x" "divide\n$F*$P\n$F*$Q\n" "gcd($F*$P,$F*$Q)\n" \
        "gcd(expand($F*$P),expand($F*$Q));\n"
done
end_series
series
for n in 10 20; do
    h=$((n / 2))
    F=$(dense2 $h 1); P=$(dense2 $h 2); Q=$(dense2 $h 3)
    row "GCD degree $n in x and y" "divide\n$F*$P\n$F*$Q\n" "gcd($F*$P,$F*$Q)\n" \
        "gcd(expand($F*$P),expand($F*$Q));\n"
done
end_series

series
row "simplify expanded (x+1)^100" "(x+1)^100\nunfactor\nsimplify\n" "factor((x+1)^100)\n" \
    "factor(expand((x+1)^100));\n"
row "simplify expanded (x+1)^200 (-m 100)" "(x+1)^200\nunfactor\nsimplify\n" "factor((x+1)^200)\n" \
    "factor(expand((x+1)^200));\n" "-m 100"
end_series

D10='(x+1)^3*(x-2)^2*(x^2+3)*(x^3+x+1)'
row "factor expanded degree-10 product" "$D10\nunfactor\nsimplify\n" "factor($D10)\n" "factor(expand($D10));\n"
L6='(x-1/2)*(x+1/3)*(x-2)*(x+3)*(x-1/5)*(x+4)'
row "factor six rational linear factors" "$L6\nunfactor\nsimplify\n" "factor($L6)\n" "factor(expand($L6));\n"
row "cancel ((x+y)^12-1)/((x+y)^4-1)" "((x+y)^12-1)/((x+y)^4-1)\nsimplify\n" \
    "((x+y)^12-1)/((x+y)^4-1)\n" "normal(((x+y)^12-1)/((x+y)^4-1));\n"

series
for n in 1000 2000; do
    row "divide x^$n-1 by x-1" "divide\nx^$n-1\nx-1\n" "divrem(x^$n-1,x-1)\ngcd(x^$n-1,x-1)\n" \
        "quo(x^$n-1,x-1,x);rem(x^$n-1,x-1,x);gcd(x^$n-1,x-1);\n"
done
end_series
