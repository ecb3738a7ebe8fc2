#!/bin/sh
# Writes one seed file per transcript session into DIR: the lines typed
# after each prompt, in order.  Usage: make_corpus.sh TRANSCRIPT_DIR DIR
src=$1
dir=$2
mkdir -p "$dir"
for t in "$src"/*.vx; do
    name=$(basename "$t" .vx)
    awk -v dir="$dir" -v name="$name" '
        function flush() { if (text != "") { printf "%s", text > (dir "/" name "_" n); close(dir "/" name "_" n) } text = ""; n++ }
        BEGIN { n = 0; text = "" }
        /^## ---/ { flush(); next }
        /^##/ { next }
        match($0, /^([0-9]+-> |[0-9]+-&gt; |Enter [^:]*: | ==== .* ==== )/) {
            text = text substr($0, RLENGTH + 1) "\n"
        }
        END { flush() }' "$t"
done
