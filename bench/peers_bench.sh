#!/bin/sh
# Whole-process timings of rewriting-engine workloads beside gp and ginsh:
# each session is piped into the program REPS times (a session that runs
# past LIMIT seconds is killed and shown as ">LIMIT").  Columns: seconds per
# session for vorelix, gp and ginsh ("-" where the peer has no such
# command; a "!" after vorelix's time: it refused, said "Expression too
# big!" or stopped a loop, so the time is not that of the answer), the ratio of vorelix to the fastest peer, and the growth of
# vorelix's time over the previous row of the same workload (the size
# doubles or grows as the name says).  No assertions: the machines are
# shared and the figures are for comparison only.
#
# usage: bench/peers_bench.sh [path/to/vorelix] [repetitions] [limit seconds]
# ONLY="deriv integ" (the first word of each row below) runs those series alone.
VX=${1:-build/vorelix}
REPS=${2:-3}
LIMIT=${3:-30}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }
command -v gp >/dev/null 2>&1 || { echo "gp is not installed" >&2; exit 2; }
command -v ginsh >/dev/null 2>&1 || { echo "ginsh is not installed" >&2; exit 2; }

now() { date +%s.%N; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
run() {  # run INPUT COMMAND...: seconds per session, or >LIMIT
    input=$1
    shift
    start=$(now)
    i=0
    while [ $i -lt "$REPS" ]; do
        printf '%b' "$input" | timeout "$LIMIT" "$@" >"$out" 2>&1
        [ $? -eq 124 ] && { echo ">$LIMIT"; return; }
        i=$((i + 1))
    done
    end=$(now)
    mark=""
    grep -q "too big\|stopped after\|took more than\|aborted\|not found\|Too many" "$out" && mark="!"
    echo "$start $end $REPS" | awk -v m="$mark" '{ printf "%.4f%s", ($2 - $1) / $3, m }'
}

printf '%-46s %9s %9s %9s %8s %7s\n' workload vorelix gp ginsh ratio growth
prev_series=""
prev_time=""
row() {  # row SERIES NAME VX_INPUT GP_INPUT GINSH_INPUT (an empty input: no such command)
    if [ -n "$ONLY" ]; then
        case " $ONLY " in *" $1 "*) ;; *) return ;; esac
    fi
    # shellcheck disable=SC2086  # VXARGS: options for vorelix, split into words
    tv=$(run "$3" "$VX" -t $VXARGS)
    tg=-; [ -n "$4" ] && tg=$(run "$4" gp -q -f)
    tn=-; [ -n "$5" ] && tn=$(run "$5" ginsh)
    ratio=$(echo "$tv $tg $tn" | awk '{
        best = -1
        for (i = 2; i <= 3; i++) if ($i != "-" && $i !~ />/ && (best < 0 || $i < best)) best = $i
        if ($1 ~ />|!/ || best <= 0) print "-"; else printf "%.1f", $1 / best }')
    growth=""
    if [ "$1" = "$prev_series" ] && [ -n "$prev_time" ]; then
        growth=$(echo "$tv $prev_time" | awk '{ if ($1 ~ />|!/ || $2 ~ />|!/ || $2 <= 0) print "-"; else printf "%.2f", $1 / $2 }')
    fi
    prev_series=$1
    prev_time=$tv
    printf '%-46s %9s %9s %9s %8s %7s\n' "$2" "$tv" "$tg" "$tn" "$ratio" "$growth"
}

# f*(f+1) with f = (1+x+y+z+t)^n in the recursive form gp prints, at a
# work area where the result fits (-m 40 for n = 10, -m 100 for n = 15).
for n in 3 5 10 15; do
    F=$(echo "print((1+x+y+z+t)^$n)" | gp -q -f)
    VXARGS=""
    [ $n -eq 10 ] && VXARGS="-m 40"
    [ $n -eq 15 ] && VXARGS="-m 100"
    row fpow "f*(f+1), f=(1+x+y+z+t)^$n nested $VXARGS" "set no display2d\ny=($F)*(($F)+1)\nunfactor\n" \
        "f=$F;\nf*(f+1)\n" "f=$F;\nexpand(f*(f+1));\n"
done
VXARGS=""

# The same product for n = 10 typed as a power of the sum and typed fully
# expanded (as ginsh prints f), at -m 40.
VXARGS="-m 40"
row fpower "f*(f+1), f=(1+x+y+z+t)^10 as a power -m 40" \
    "set no display2d\ny=(1+x+y+z+t)^10*((1+x+y+z+t)^10+1)\nunfactor\n" \
    "f=(1+x+y+z+t)^10;\nf*(f+1)\n" "f=(1+x+y+z+t)^10;\nexpand(f*(f+1));\n"
E=$(echo "expand((1+x+y+z+t)^10);" | ginsh)
row fexpanded "f*(f+1), f=(1+x+y+z+t)^10 expanded -m 40" "set no display2d\ny=($E)*(($E)+1)\nunfactor\n" \
    "f=$E;\nf*(f+1)\n" "f=$E;\nexpand(f*(f+1));\n"
VXARGS=""

for n in 10 15 20; do
    row ufdiv "unfactor (x+1)^$n/(x-1)" "set no display2d\ny=(x+1)^$n/(x-1)\nunfactor\n" \
        "(x+1)^$n/(x-1)\n" "expand((x+1)^$n/(x-1));\n"
done

for n in 10 20 40; do
    # the product multiplied out by ginsh, which prints it fully expanded;
    # with 40 factors the result needs -m 10
    F=$(awk -v n=$n 'BEGIN { s = "(x+y+1)"; for (k = 2; k <= n; k++) s = s sprintf("*(x+y+%d)", k); print s }')
    P=$(echo "expand($F);" | ginsh)
    VXARGS=""
    [ $n -eq 40 ] && VXARGS="-m 10"
    row deriv "derivative x, expanded product of $n factors $VXARGS" "set no display2d\ny=$P\nderivative x\n" \
        "deriv($P,x)\n" "diff($P,x);\n"
done
VXARGS=""

for n in 25 50 100; do
    P=$(awk -v n=$n 'BEGIN { s = "1"; for (k = 1; k <= n; k++) s = s sprintf(" + %d*x^%d", k + 1, k); print s }')
    row integ "integrate x, degree $n" "set no display2d\ny=$P\nintegrate x\n" "intformal($P)\n" \
        "integral(x,0,u,$P);\n"
done

# taylor about 1 of a dense polynomial (the whole polynomial again, in
# powers of x - 1), of a rational function about 1 and of e^x/(1-x) about 0
for n in 15 30 60; do
    P=$(awk -v n=$n 'BEGIN { s = "1"; for (k = 1; k <= n; k++) s = s sprintf(" + %d*x^%d", k + 1, k); print s }')
    row tpoly "taylor about 1, degree $n" "set no display2d\ny=$P\ntaylor x\n1\n$n\n" \
        "subst($P,x,1+t)\n" "series($P,x==1,$((n + 1)));\n"
done
R='(x^3+2*x+1)/(x^2+3*x+2)'
for n in 50 100 200; do
    row trat "taylor about 1 of $R, order $n" "set no display2d\ny=$R\ntaylor x\n1\n$n\n" \
        "subst($R,x,1+t)+O(t^$((n + 1)))\n" "series($R,x==1,$((n + 1)));\n"
done
for n in 10 20 30; do
    row texp "taylor about 0 of e#^x/(1-x), order $n" "set no display2d\ny=e#^x/(1-x)\ntaylor x\n0\n$n\n" \
        "exp(x+O(x^$((n + 1))))/(1-x)\n" "series(exp(x)/(1-x),x==0,$((n + 1)));\n"
done

for n in 1000 2000; do
    row divide "divide (x^$n-1) by (x-1)" "divide\nx^$n-1\nx-1\n" "divrem(x^$n-1,x-1)\n" "quo(x^$n-1,x-1,x);\n"
done

for n in 800 1600; do
    row expand "expand (x+1)^$n" "set no display2d\ny=(x+1)^$n\nunfactor\n" "(x+1)^$n\n" "expand((x+1)^$n);\n"
done

for n in 10000 100000 1000000; do
    row sumsq "sum of k^2, k = 1 to $n" "y=k^2\nsum k 1 $n\n" "sum(k=1,$n,k^2)\n" ""
done
for n in 10000 100000 1000000; do
    row prod "product of 1+1/k, k = 1 to $n" "y=1+1/k\nproduct k 1 $n\n" "prod(k=1,$n,1+1./k)\n" ""
done

# A lone variable at the prompt solves the current equation for it.
for n in 100 200; do
    V=$(awk -v n=$n 'BEGIN { for (k = 1; k <= n; k++) printf "x^2+%d*x-%d=0\\nx\\n", k, k }')
    G=$(awk -v n=$n 'BEGIN { for (k = 1; k <= n; k++) printf "polroots(x^2+%d*x-%d)\\n", k, k }')
    row solve "solve $n quadratics" "$V" "$G" ""
done

E1='(y + 4)^6/x - ((z + e#)^3 - 2*y)*(x - x/y*z)'
G1='(y + 4)^6/x - ((z + exp(1))^3 - 2*y)*(x - x/y*z)'
row esimp "simplify $E1" "set no display2d\ny=$E1\nsimplify\n" "$G1\n" "normal($G1);\n"
E2='(y + 4)^6/x - ((z + 1)^3 - 2*y)*(x - x/y*z)'
row esimp1 "simplify, z + 1 in place of z + e#" "set no display2d\ny=$E2\nsimplify\n" "$E2\n" "normal($E2);\n"

row calc "calculate x 10000 of (2x % z) + 1" "set no display2d\ny=(2x % z)+1\ncalculate x 10000\n\n1\n" "" ""
