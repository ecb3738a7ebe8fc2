#!/usr/bin/env bash
# An interrupt and the alarm both end Vorelix with its farewell and status 0;
# the alarm says "timeout" first.  The session waits at its prompt on a pipe
# that stays open, so only the signal can end it.
set -u
vorelix=$1
fail=0

# run_with_signal SIGNAL EXPECTED-OUTPUT
run_with_signal() {
    local sig=$1 want=$2 dir out status
    dir=$(mktemp -d)
    mkfifo "$dir/in"
    "$vorelix" -t <"$dir/in" >"$dir/out" 2>&1 &
    local pid=$!
    exec 7>"$dir/in"            # keep the pipe open: no end of input
    sleep 0.5
    kill -s "$sig" "$pid"
    wait "$pid"
    status=$?
    exec 7>&-
    out=$(cat "$dir/out"; echo x)
    out=${out%x}
    rm -rf "$dir"
    if [ "$out" != "$want" ] || [ "$status" != 0 ]; then
        echo "SIG$sig: status $status, output:"
        printf '%s' "$out" | od -c | head -20
        fail=1
    fi
}

run_with_signal INT  $'\n1-> \nThank you for using Vorelix!\n'
run_with_signal ALRM $'\n1-> timeout\n\nThank you for using Vorelix!\n'
exit $fail
