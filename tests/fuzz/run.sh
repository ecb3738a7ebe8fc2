#!/bin/sh
# Runs both fuzzing targets side by side for SECONDS each (default 60) in
# fork mode with JOBS workers each (default 2), so that one crash, time-out
# or memory blow-up is recorded and the campaign goes on.  Every such input
# is saved under BUILD/findings; the run fails when there is any.  The
# target itself reports a line that runs past its budget (in processor
# time); the time-out, in wall time, is kept well above that so that a
# loaded machine does not turn slow but bounded inputs into findings.
# Usage: run.sh BUILD [SECONDS] [JOBS]
build=$1
secs=${2:-60}
jobs=${3:-2}
here=$(dirname "$0")
findings=$build/findings
rm -rf "$findings"  # each run is judged on what it finds itself
mkdir -p "$findings"
for t in session session_small; do
    mkdir -p "$build/corpus_$t"
    "$build/fuzz_$t" "$build/corpus_$t" "$build/seeds" -dict="$here/session.dict" \
        -max_total_time="$secs" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -timeout=30 -rss_limit_mb=2560 -max_len=4096 \
        -artifact_prefix="$findings/$t-" >"$build/fuzz_$t.log" 2>&1 &
    eval "pid_$t=$!"
done
status=0
for t in session session_small; do
    eval "pid=\$pid_$t"
    if ! wait "$pid"; then
        echo "fuzz_$t failed; the end of its log:"
        tail -20 "$build/fuzz_$t.log"
        status=1
    fi
    echo "== fuzz_$t: $(grep -E '^#[0-9]+' "$build/fuzz_$t.log" | tail -1)"
done
. "$here/report.sh"
report_findings "$findings" || status=1
exit $status
