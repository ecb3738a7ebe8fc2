#!/bin/sh
# Writes one seed file per transcript session into DIR: the lines typed
# after each prompt, in order.  Sessions run with options of their own
# ("## args:", "## argv:") are left out: the fuzzing targets run without
# them, and a session made to end quickly at a small work area may run for
# a long time at the default one.  Usage: make_corpus.sh TRANSCRIPT_DIR DIR
src=$1
dir=$2
mkdir -p "$dir"
for t in "$src"/*.vx; do
    name=$(basename "$t" .vx)
    awk -v dir="$dir" -v name="$name" '
        function flush() { if (text != "" && !opts) { printf "%s", text > (dir "/" name "_" n); close(dir "/" name "_" n) } text = ""; opts = 0; n++ }
        BEGIN { n = 0; text = ""; opts = 0 }
        /^## ---/ { flush(); next }
        /^## (args|argv):/ { opts = 1; next }
        /^##/ { next }
        match($0, /^([0-9]+-> |[0-9]+-&gt; |Enter [^:]*: | ==== .* ==== )/) {
            text = text substr($0, RLENGTH + 1) "\n"
        }
        END { flush() }' "$t"
done
