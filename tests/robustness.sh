#!/usr/bin/env bash
# Hostile input through the whole program: a line longer than the input
# buffer, NUL and other control bytes, deep nesting, random bytes and random
# command lines.  Vorelix must answer each line (the prompt comes back after
# every one) and end normally with its farewell and status 0, never crash or
# hang.  Random input is drawn from fixed seeds, so a failure can be replayed.
set -u
vorelix=$1
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {  # check NAME OPTIONS... < input
    local name=$1; shift
    cat > "$work/in"
    timeout 60 "$vorelix" -t "$@" < "$work/in" > "$work/out" 2>&1
    local status=$?
    # Every read prints one prompt at the start of an output line: one per
    # input line, and one more for the read that meets the end of input.
    local lines reads
    lines=$(wc -l < "$work/in")
    [ -s "$work/in" ] && [ "$(tail -c 1 "$work/in" | od -An -c | tr -d ' ')" != '\n' ] &&
        lines=$((lines + 1))
    reads=$(LC_ALL=C grep -a -c -E '^([0-9]+-> |Enter [^:]*: | ==== .* ==== )' "$work/out")
    if [ "$status" != 0 ] || ! grep -a -q "Thank you for using Vorelix!" "$work/out" ||
       [ "$reads" != $((lines + 1)) ]; then
        echo "$name: status $status, $lines lines read with $reads prompts"
        tail -5 "$work/out"
        fail=1
    fi
}

random_bytes() {  # random_bytes SEED COUNT: the same bytes for the same seed
    LC_ALL=C awk -v seed="$1" -v n="$2" 'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%c", int(rand() * 256) }'
}


# A line of 300000 characters is longer than the 240000-byte input buffer.
head -c 300000 /dev/zero | tr '\0' 'x' | { cat; echo; echo "y=1"; } | check long-line
# NUL, escape, DEL and high bytes inside lines.
printf 'x\0+1\n\033[A\177=\377\376\n\001#\002 3\nlist\n' | check control-bytes
# 10000 nested parentheses, and as many nested bars.
{ printf '%.0s(' $(seq 10000); printf 'x'; printf '%.0s)' $(seq 10000); echo; } | check deep-parens
{ printf '%.0s|' $(seq 10000); echo x; } | check deep-bars
# 58500 nested powers at -m 8 (room for them in the work area) used to
# overflow the stack; nesting past the limit is refused with a message.
{ printf 'x='; printf '%.0s(y^' $(seq 58500); printf 2; printf '%.0s)' $(seq 58500); echo; } \
    | check deep-powers -m 8
# Random bytes, cut into lines.
for seed in 1 2 3; do random_bytes $seed 70000 | check "random-bytes seed $seed"; done
# Random lines built from the characters of expressions and command words.
awk 'BEGIN {
    srand(20261222);
    n = split("x y 2 3.5 ( ) [ ] | + - * / ^ % ! = # : ; , e# pi i# +/- sign1 temp integer inf 1e308 1e-400 clear list help set copy push unfactor factor simplify calc tally 0", w, " ");
    for (i = 0; i < 3000; i++) {
        line = ""; k = int(rand() * 12);
        for (j = 0; j < k; j++) line = line w[int(rand() * n) + 1] (rand() < 0.5 ? " " : "");
        print line;
    }
}' | check random-lines
# The same with a tiny work area, so that every "too big" path is taken.
awk 'BEGIN { srand(7); for (i = 0; i < 500; i++) { s = "x"; k = int(rand() * 30); for (j = 0; j < k; j++) s = s "+(x*y)^2"; print s } }' \
    | check tiny-work-area -m 0.002
# Work areas that do not fit in the memory allowed: a start-up error naming
# -m and status 1, not a crash.  (Skipped for a sanitizer build, which cannot
# start at all under a small address-space limit.)
if (ulimit -v 400000; "$vorelix" -t -m 0.1 </dev/null >/dev/null 2>&1); then
    out=$( (ulimit -v 400000; "$vorelix" -t -m 8000 </dev/null 2>&1); echo "status=$?")
    if [[ "$out" != *"Not enough memory."*"-m 8000"*"status=1" ]]; then
        echo "memory-limit: $out"
        fail=1
    fi
fi
exit $fail
