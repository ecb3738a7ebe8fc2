#!/bin/sh
# Whole-process time and peak memory of a result larger than the default
# work areas: f*(f+1) multiplied out, f = (1+x+y+z+t)^10, 10626 terms.  At
# the default size the line runs three times (15000, 60000 and 240000
# tokens) and the result is shown once; -m 16 (240000 tokens) fits at
# once; -m 1 is the fixed default size, which refuses it.  gp and ginsh, when
# installed, expand and print the same product.  No assertions: the machines
# are shared and the numbers are only for comparison.
#
# usage: bench/work_areas_bench.sh [path/to/vorelix] [repetitions]
VX=${1:-build/vorelix}
REPS=${2:-10}
[ -x "$VX" ] || { echo "no vorelix binary at $VX (build first)" >&2; exit 2; }

. "$(dirname "$0")/timing.inc"

session='set no display2d\n(1+x+y+z+t)^10*((1+x+y+z+t)^10+1)\nunfactor\n'

# peak_kb INPUT COMMAND...: the peak resident memory of one run, in kB ("-"
# without GNU time).
peak_kb() {
    input=$1
    shift
    [ -x /usr/bin/time ] || { echo -; return; }
    printf '%b' "$input" | /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

printf '%-28s %12s %10s %12s\n' "f*(f+1), f=(1+x+y+z+t)^10" "s/session" "peak kB" "/ fastest"
rows=
row() {  # row NAME INPUT COMMAND...
    name=$1
    input=$2
    shift 2
    t=$(time_cmd "$input" "$@")
    m=$(peak_kb "$input" "$@")
    rows="$rows$name $t $m
"
}
row "vorelix (grows)" "$session" "$VX" -t
row "vorelix -m 16 (fits)" "$session" "$VX" -t -m 16
row "vorelix -m 1 (too big)" "$session" "$VX" -t -m 1
command -v gp >/dev/null 2>&1 && row "gp" 'f=(1+x+y+z+t)^10; f*(f+1)\n' gp -q -f
command -v ginsh >/dev/null 2>&1 && row "ginsh" 'f=(1+x+y+z+t)^10: expand(f*(f+1));\n' ginsh
# The fastest of the rows that give the result (-m 1 refuses it).
fastest=$(printf '%s' "$rows" | grep -v "too big" |
    awk 'NR == 1 || $(NF - 1) < m { m = $(NF - 1) } END { print m }')
printf '%s' "$rows" | while read -r line; do
    name=${line% * *}
    rest=${line#"$name" }
    t=${rest% *}
    m=${rest#* }
    printf '%-28s %12s %10s %12s\n' "$name" "$t" "$m" "$(ratio "$t" "$fastest")"
done
