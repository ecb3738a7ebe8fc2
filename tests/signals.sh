#!/usr/bin/env bash
# Signals on a session whose input is a pipe that stays open, so that only
# the signal (or the lines sent after it) can move it on:
# - Ctrl-C (SIGINT) during a long command ends that command with
#   "Interrupted." and every space as it was; the session goes on;
# - SIGINT while the prompt waits throws the line away and prompts again;
# - SIGTERM and SIGHUP end the session with the farewell and status
#   128 + the signal's number, at the prompt and inside a command.
set -u
vorelix=$1
fail=0
trap '' PIPE   # the session may be gone when the last lines are sent

# session SIGNAL "LINES BEFORE" "LINES AFTER" EXPECTED-STATUS EXPECTED-OUTPUT
# Sends the first lines, waits one second, sends the signal, waits until the
# session has answered it, sends the other lines and ends the input.
session() {
    local sig=$1 before=$2 after=$3 want_status=$4 want=$5 dir out status
    dir=$(mktemp -d)
    mkfifo "$dir/in"
    "$vorelix" -t <"$dir/in" >"$dir/out" 2>&1 &
    local pid=$!
    exec 7>"$dir/in"
    printf '%s' "$before" >&7
    sleep 1
    kill -s "$sig" "$pid"
    sleep 0.5
    printf '%s' "$after" >&7 2>/dev/null
    exec 7>&-
    wait "$pid"
    status=$?
    out=$(cat "$dir/out"; echo x)
    out=${out%x}
    rm -rf "$dir"
    if [ "$out" != "$want" ] || [ "$status" != "$want_status" ]; then
        echo "SIG$sig after \"$before\": status $status (want $want_status), output:"
        printf '%s' "$out"
        echo "--- wanted:"
        printf '%s' "$want"
        fail=1
    fi
}

# Simplifying (x+1)^500 takes seconds: the interrupt lands inside it.
session INT $'y=(x+1)^500\nsimplify\n' $'list all\n' 0 \
$'\n1-> y=(x+1)^500\n\n#1: y = (x + 1)^500\n\n1-> simplify\nInterrupted.\n1-> list all\ny = (x + 1)^500\n\n1-> \nThank you for using Vorelix!\n'

session INT $'y=2\n' $'y=3\n' 0 \
$'\n1-> y=2\n\n#1: y = 2\n\n1-> \n1-> y=3\n\n#2: y = 3\n\n2-> \nThank you for using Vorelix!\n'

session TERM '' '' 143 $'\n1-> \nThank you for using Vorelix!\n'
session HUP '' '' 129 $'\n1-> \nThank you for using Vorelix!\n'
session TERM $'y=(x+1)^500\nsimplify\n' '' 143 \
$'\n1-> y=(x+1)^500\n\n#1: y = (x + 1)^500\n\n1-> simplify\n\nThank you for using Vorelix!\n'

exit $fail
