#!/bin/sh
# The library's objects use no symbol of readline or its history.
# Usage: no_readline.sh OBJECT...  (OBJECT may be a ;-list)
objects=$(printf '%s\n' "$@" | tr ';' '\n')
[ -n "$objects" ] || exit 2
found=$(for o in $objects; do nm "$o"; done | awk '$1 == "U" { print $2 }' |
        grep -E '^(readline|rl_|add_history|history_|using_history|_rl_)' | sort -u)
[ -z "$found" ] || { echo "readline symbols used by the library:"; echo "$found"; exit 1; }
echo "no readline symbol used"
