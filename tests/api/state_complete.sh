#!/bin/sh
# Fails when a writable variable of the library is in neither list of
# session_state.h: neither swapped with the session (VX_SESSION_STATE) nor
# named as deliberately shared (VX_PROCESS_WIDE); prints each such variable.
# (A listed name the compiler has folded away, such as a constant table,
# is no fault.)
# Usage: state_complete.sh session_state.h OBJECT...  (OBJECT may be a ;-list)
header=$1
shift
objects=$(printf '%s\n' "$@" | tr ';' '\n')
[ -n "$objects" ] || { echo "state_complete.sh: no object files given" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Writable data (bss and data, global or file-local, static locals included),
# by plain name: namespaces and enclosing functions stripped; the reserved
# names of the compiler, the sanitizers and the standard library left out.
for o in $objects; do nm -C "$o"; done |
    awk '$2 ~ /^[BbDdu]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    grep -v -e '^guard variable' -e '^typeinfo' -e '^vtable' -e '^DW\.ref' -e '^std::' |
    sed -e 's/.*):://' -e 's/.*:://' |
    grep -v -e '^__' -e '^\.' | sort -u > "$tmp/data"
[ -s "$tmp/data" ] || { echo "state_complete.sh: no data symbols found" >&2; exit 2; }
{
    sed -n '/define VX_SESSION_STATE/,/^$/p' "$header" | grep -o 'X([a-z_A-Z0-9]*)' | sed 's/X(\(.*\))/\1/'
    sed -n '/define VX_PROCESS_WIDE/,/^$/p' "$header" | grep -o 'P([a-z_A-Z0-9]*,' | sed 's/P(\(.*\),/\1/'
} | sort -u > "$tmp/listed"
status=0
for name in $(comm -23 "$tmp/data" "$tmp/listed"); do
    echo "not in session_state.h: $name"
    status=1
done
[ $status = 0 ] && echo "$(wc -l < "$tmp/data") variables, every one listed"
exit $status
