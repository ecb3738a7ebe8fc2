#!/bin/sh
# Whole-process timings of the full simplifier: factoring an expanded product
# and cancelling common factors through the simplify command.  Each session
# is piped through "vorelix -t" a number of times and reported as seconds per
# session and as a ratio to a trivial session (start, one constant, end)
# measured in the same run.  When gp or ginsh is installed, the same work is
# timed there as whole processes too, each against its own trivial session.
# No assertions: the machines are shared and the numbers are only for
# comparison.
#
# usage: bench/simplify_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-20}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

. "$(dirname "$0")/timing.inc"


# (x+1)^3*(x-2)^2*(x^2+3)*(x^3+x+1), expanded
P='x^10-x^9-x^8-2*x^7-10*x^6+3*x^5+15*x^4+12*x^3+31*x^2+36*x+12'

VX_BASE=$(time_cmd '1+1\n' "$VX" -t)
HAVE_GP=0
HAVE_GINSH=0
command -v gp >/dev/null 2>&1 && HAVE_GP=1 && GP_BASE=$(time_cmd '1+1\n' gp -q -f)
command -v ginsh >/dev/null 2>&1 && HAVE_GINSH=1 && GI_BASE=$(time_cmd '1+1;\n' ginsh)

printf '%-30s %10s %7s' session "s/session" ratio
[ $HAVE_GP = 1 ] && printf ' %10s %7s' "gp s" "ratio"
[ $HAVE_GINSH = 1 ] && printf ' %10s %7s' "ginsh s" "ratio"
printf '\n'
printf '%-30s %10s %7s' trivial "$VX_BASE" 1.00
[ $HAVE_GP = 1 ] && printf ' %10s %7s' "$GP_BASE" 1.00
[ $HAVE_GINSH = 1 ] && printf ' %10s %7s' "$GI_BASE" 1.00
printf '\n'

# bench NAME VORELIX-INPUT GP-INPUT GINSH-INPUT
bench() {
    t=$(time_cmd "$2" "$VX" -t)
    printf '%-30s %10s %7s' "$1" "$t" "$(ratio "$t" "$VX_BASE")"
    if [ $HAVE_GP = 1 ]; then
        g=$(time_cmd "$3" gp -q -f)
        printf ' %10s %7s' "$g" "$(ratio "$g" "$GP_BASE")"
    fi
    if [ $HAVE_GINSH = 1 ]; then
        g=$(time_cmd "$4" ginsh)
        printf ' %10s %7s' "$g" "$(ratio "$g" "$GI_BASE")"
    fi
    printf '\n'
}

bench "factor degree-10 product" "$P\nsimplify\n" "factor($P)\n" "factor($P);\n"
bench "cancel (x^8-1)/(x^2-1)" '(x^8-1)/(x^2-1)\nsimplify\n' '(x^8-1)/(x^2-1)\n' \
    'normal((x^8-1)/(x^2-1));\n'
bench "cancel (x^60-1)/(x^12-1)" '(x^60-1)/(x^12-1)\nsimplify\n' '(x^60-1)/(x^12-1)\n' \
    'normal((x^60-1)/(x^12-1));\n'
bench "cancel ((x+y)^12-1)/(..^4-1)" '((x+y)^12-1)/((x+y)^4-1)\nsimplify\n' \
    '((x+y)^12-1)/((x+y)^4-1)\n' 'normal(((x+y)^12-1)/((x+y)^4-1));\n'
bench "simplify 1/(1+i#), roots" 'y=1/(1+i#)+1/(x^0.5+2)\nsimplify\n' '1/(1+I)+1/(sqrt(x)+2)\n' \
    'normal(1/(1+I)+1/(sqrt(x)+2));\n'
