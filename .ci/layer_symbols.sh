#!/bin/sh
# The link-level half of the layer check: fails when an object file of one
# layer uses a function or variable defined in a higher layer (a declaration
# in a low header whose definition lives higher up passes the include check
# but not this one), and prints each such use.  The objects are the
# library's, named .../src/<layer>/....o as CMake builds them.
# Usage: layer_symbols.sh OBJECT...  (an argument may be a ;-list, as
# CMake's $<TARGET_OBJECTS:...> gives one)
objects=$(printf '%s\n' "$@" | tr ';' '\n')
if [ -z "$objects" ]; then
    echo "layer_symbols.sh: no object files given" >&2
    exit 2
fi
for o in $objects; do
    [ -f "$o" ] || { echo "layer_symbols.sh: no object file $o" >&2; exit 2; }
done
for o in $objects; do
    layer=$(printf '%s\n' "$o" | sed -n 's@.*/src/\([a-z]*\)/.*@\1@p')
    [ -n "$layer" ] || continue
    nm "$o" | awk -v layer="$layer" -v obj="${o##*/src/}" '
        $1 == "U" { print "U", layer, $2, obj; next }
        NF == 3 && $2 ~ /^[TDBR]$/ { print "D", layer, $3, obj }'
done | awk '
    BEGIN { split("core engine display commands frontend", names, " "); for (k in names) rank[names[k]] = k }
    $1 == "D" { where[$3] = $2; file[$3] = $4; next }
    { use[++n] = $0 }
    END {
        bad = 0
        for (k = 1; k <= n; k++) {
            split(use[k], u, " ")
            if ((u[3] in where) && rank[where[u[3]]] > rank[u[2]]) {
                cmd = "c++filt " u[3]; cmd | getline name; close(cmd)
                printf "%s uses %s, defined in %s (%s is below %s)\n", u[4], name, file[u[3]], u[2], where[u[3]]
                bad = 1
            }
        }
        exit bad
    }'
