#!/usr/bin/env bash
# The command line and the output stream as a Unix tool's users expect:
# --help and --version on standard output with status 0, unknown options
# named on standard error with status 1, write errors on standard output
# reported with a non-zero status, and save then read across two sessions.
set -u
vorelix=$1
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {  # check DESCRIPTION CONDITION...
    local what=$1
    shift
    if ! "$@"; then
        echo "FAILED: $what"
        fail=1
    fi
}

# run ARGS... < input: stdout in $work/out, stderr in $work/err, status in $status
run() {
    "$vorelix" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

run --help </dev/null
check "--help: status 0" [ "$status" = 0 ]
check "--help: usage on standard output" grep -q '^Usage: vorelix \[ options \]' "$work/out"
check "--help: names --version" grep -q -- '--version' "$work/out"
check "--help: nothing on standard error" [ ! -s "$work/err" ]

run --version </dev/null
check "--version: status 0" [ "$status" = 0 ]
check "--version: the version line" grep -q '^Vorelix Version [0-9]' "$work/out"

run -q </dev/null
check "-q: status 1" [ "$status" = 1 ]
check "-q: named on standard error" grep -q 'unknown option -q' "$work/err"
check "-q: nothing on standard output" [ ! -s "$work/out" ]

run --frobnicate </dev/null
check "--frobnicate: status 1" [ "$status" = 1 ]
check "--frobnicate: named" grep -q 'unknown option --frobnicate' "$work/err"

mkdir "$work/dir"
run -t "$work/dir" </dev/null
check "directory operand: status 1" [ "$status" = 1 ]
check "directory operand: message" grep -q 'Is a directory' "$work/err"

# A full disk: every write fails.
echo 'y=x+1' | "$vorelix" -t >/dev/full 2>"$work/err"
status=$?
check "/dev/full: non-zero status" [ "$status" != 0 ]
check "/dev/full: message" grep -q 'write error on standard output: No space left on device' "$work/err"
echo 'help' | "$vorelix" --help >/dev/full 2>"$work/err"
check "--help into /dev/full: non-zero status" [ "$?" != 0 ]

# A closed pipe: the reader is gone after its first bytes; the session goes
# on writing and must end with a message, not silently.
{ echo 'help all'; sleep 1; echo 'help all'; } | "$vorelix" -t 2>"$work/err" | head -c 10 >/dev/null
status=${PIPESTATUS[1]}
check "closed pipe: non-zero status ($status)" [ "$status" != 0 ]
check "closed pipe: message" grep -q 'write error on standard output: Broken pipe' "$work/err"

# save, then read in a second session: the same spaces (with a gap at 2),
# the same current space, case-sensitive names kept apart, and numbers that
# need all their digits.
cd "$work" || exit 1
printf '%s\n' 'set case' 'Y = X^2 - 1/3' '#4: y = 2.5e-300*x' 'z = sign1*pi/7 + e#^i#' \
    'x^3 + 1' 'w = 0.1234567890123456*x' 'clear 2' '#1' 'save s.vx' 'save s.vx' 'list export all' |
    "$vorelix" -t >first.out 2>&1
check "save: confirmed" grep -q 'Equations saved in "s.vx".' first.out
check "save: refuses to replace" grep -q 'File "s.vx" exists; "save s.vx overwrite" replaces it.' first.out
printf '%s\n' 'read s.vx' 'list export all' | "$vorelix" -t >second.out 2>&1
listing() { sed -n '/-> list export all$/,/-> [^l]/p' "$1" | sed '$d'; }
listing first.out >first.list
listing second.out >second.list
check "read: the same listing as before the save" cmp -s first.list second.list
check "read: not empty" grep -q 'Y = (X^2) - ' second.list
check "read: the spaces keep their numbers" grep -q '^#4: y = ' second.out
check "read: the gap stays" grep -q '^#3: (x^3) + 1$' second.out
check "read: a constant keeps all its digits" grep -qxF 'w = 0.1234567890123455941*x;' second.list
check "read: nothing in space 2" [ "$(grep -c '^#2:' second.out)" = 0 ]
check "read: space 1 is current again" grep -q '^1-> list export all$' second.out

printf '%s\n' 'y=1' 'save /dev/full overwrite' | "$vorelix" -t >full.out 2>&1
check "save to a full disk: message" grep -q 'Cannot write "/dev/full": No space left on device.' full.out

exit $fail
