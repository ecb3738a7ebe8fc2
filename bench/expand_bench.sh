#!/bin/sh
# Whole-process expansion timings: each session ("set no display2d", one
# power or product of sums, "unfactor") is piped through "vorelix -t" a
# number of times; its time per session is printed against n, with the
# growth from the previous n and the ratio to a trivial session measured in
# the same run.  When gp (pari-gp) or ginsh (ginac-tools) is installed, the
# same expansions of (x+y+z+1)^n are timed there as whole processes too, and
# printed beside ours.  No assertions: the machines are shared and the
# numbers are only for comparison.
#
# usage: bench/expand_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-10}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

. "$(dirname "$0")/timing.inc"

vx() { time_cmd "set no display2d\n$1\nunfactor\n" "$VX" -t; }

base=$(time_cmd '1+1\n' "$VX" -t)
printf 'trivial session: %s s\n' "$base"

# family NAME TEMPLATE N...: TEMPLATE with N in place of @
family() {
    name=$1
    template=$2
    shift 2
    printf '\n%s\n%6s %12s %12s %10s\n' "$name" n "s/session" "/ previous" "/ trivial"
    prev=
    for n in "$@"; do
        t=$(vx "$(echo "$template" | sed "s/@/$n/g")")
        growth=$( [ -n "$prev" ] && echo "$t $prev" | awk '{ printf "%.2f", $1 / $2 }')
        printf '%6s %12s %12s %10s\n' "$n" "$t" "${growth:--}" \
            "$(echo "$t $base" | awk '{ printf "%.2f", $1 / $2 }')"
        prev=$t
    done
}

family '(x+1)^n' '(x+1)^@' 10 20 30 40 50
family '(x+y+1)^n' '(x+y+1)^@' 4 8 12 16 20
family '(x+y+z+1)^n' '(x+y+z+1)^@' 3 6 9 12 15
family '(a+b+c+d)^n' '(a+b+c+d)^@' 2 4 6 8 10
linear() {  # (x+1)*(x+2)*...*(x+k)
    k=1
    s='(x+1)'
    while [ $k -lt "$1" ]; do
        k=$((k + 1))
        s="$s*(x+$k)"
    done
    echo "$s"
}
printf '\nproduct of k distinct linear factors (x+1)*...*(x+k)\n%6s %12s %12s %10s\n' k "s/session" "/ previous" "/ trivial"
prev=
for k in 5 10 15 20; do
    t=$(vx "$(linear $k)")
    growth=$( [ -n "$prev" ] && echo "$t $prev" | awk '{ printf "%.2f", $1 / $2 }')
    printf '%6s %12s %12s %10s\n' "$k" "$t" "${growth:--}" "$(echo "$t $base" | awk '{ printf "%.2f", $1 / $2 }')"
    prev=$t
done

# Peers, as whole processes, start-up included.
printf '\n(x+y+z+1)^n as whole processes: vorelix and the peers present\n%6s %12s' n vorelix
command -v gp >/dev/null 2>&1 && printf ' %12s %8s' gp "vx/gp"
command -v ginsh >/dev/null 2>&1 && printf ' %12s %8s' ginsh "vx/ginsh"
printf '\n'
for n in 5 10 15; do
    t=$(vx "(x+y+z+1)^$n")
    printf '%6s %12s' "$n" "$t"
    if command -v gp >/dev/null 2>&1; then
        g=$(time_cmd "(x+y+z+1)^$n\n" gp -q -f)
        printf ' %12s %8s' "$g" "$(echo "$t $g" | awk '{ printf "%.2f", $1 / $2 }')"
    fi
    if command -v ginsh >/dev/null 2>&1; then
        g=$(time_cmd "expand((x+y+z+1)^$n);\n" ginsh)
        printf ' %12s %8s' "$g" "$(echo "$t $g" | awk '{ printf "%.2f", $1 / $2 }')"
    fi
    printf '\n'
done
