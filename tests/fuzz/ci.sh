#!/bin/sh
# The fuzzing run of CI: both targets, one after the other, from the seed
# corpus alone with a fixed seed and a fixed number of inputs, in one
# process each, so that the same code meets the same inputs on every
# machine and a finding is never a matter of luck.  A crash, a sanitizer
# report, an input that runs past the time limit or one that takes too much
# memory stops the run, is saved under BUILD/findings and fails it.  The
# long campaign that explores further is run.sh.
# Usage: ci.sh BUILD [RUNS]
build=$1
runs=${2:-2000}
here=$(dirname "$0")
findings=$build/findings
rm -rf "$findings"
mkdir -p "$findings"
status=0
for t in session session_small; do
    corpus=$build/ci_corpus_$t
    rm -rf "$corpus"
    mkdir -p "$corpus"
    if ! "$build/fuzz_$t" "$corpus" "$build/seeds" -dict="$here/session.dict" -seed=1 \
        -runs="$runs" -timeout=120 -report_slow_units=120 -rss_limit_mb=2560 -max_len=4096 \
        -artifact_prefix="$findings/$t-" >"$build/ci_$t.log" 2>&1; then
        echo "fuzz_$t found a fault; the end of its log:"
        tail -30 "$build/ci_$t.log"
        status=1
    fi
    echo "== fuzz_$t: $(grep -E '^#[0-9]+' "$build/ci_$t.log" | tail -1)"
done
. "$here/report.sh"
report_findings "$findings" || status=1
exit $status
