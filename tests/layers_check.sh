#!/bin/bash
# The layer check on small trees: a clean tree passes; an include of a higher
# layer, an include of a folder that is no layer, and a file outside the
# layers each fail with the offending line printed.
# Usage: layers_check.sh LAYERS_SH
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# make_tree DIR: core <- engine/poly <- display <- commands <- frontend, each
# including only what lies below it, engine families including one another.
make_tree() {
    mkdir -p "$1"/core "$1"/engine/poly "$1"/engine/solve "$1"/display "$1"/commands "$1"/frontend
    printf '#pragma once\n#include <cstdio>\n' > "$1"/core/expr.h
    printf '#include "core/expr.h"\n#include "engine/solve/solve.h"\n' > "$1"/engine/poly/gcd.cpp
    printf '#pragma once\n#include "engine/poly/poly.h"\n' > "$1"/engine/solve/solve.h
    printf '#pragma once\n#include "core/expr.h"\n' > "$1"/engine/poly/poly.h
    printf '#include "engine/poly/poly.h"\n#include "local.h"\n' > "$1"/display/flist.cpp
    printf '#include "display/flist.h"\n#include "core/expr.h"\n' > "$1"/commands/list_cmd.cpp
    printf '#include "commands/commands.h"\n' > "$1"/frontend/main.cpp
}

# expect NAME WANT_STATUS WANT_TEXT DIR
expect() {
    out=$(sh "$check" "$4" 2>&1)
    status=$?
    if [ "$2" = 0 ] && [ $status -ne 0 ]; then
        echo "FAIL $1: exit $status, expected 0"; echo "$out"; fail=1
    elif [ "$2" != 0 ] && [ $status -eq 0 ]; then
        echo "FAIL $1: exit 0, expected a failure"; fail=1
    elif [ -n "$3" ] && ! printf '%s\n' "$out" | grep -qF -- "$3"; then
        echo "FAIL $1: output lacks: $3"; echo "$out"; fail=1
    fi
}

make_tree "$tmp/clean"
expect clean 0 "" "$tmp/clean"

make_tree "$tmp/up"
printf '#include "core/expr.h"\n#include "frontend/frontend.h"\n' > "$tmp/up/engine/poly/terms.cpp"
expect upward 1 'engine/poly/terms.cpp:2: #include "frontend/frontend.h"' "$tmp/up"

make_tree "$tmp/core_up"
printf '#pragma once\n#include "display/flist.h"\n' > "$tmp/core_up/core/list.h"
expect core_includes_display 1 'core/list.h:2: #include "display/flist.h"' "$tmp/core_up"

make_tree "$tmp/nolayer"
printf '#include "simplify/drivers.h"\n' > "$tmp/nolayer/commands/simplify_cmd.cpp"
expect no_such_layer 1 'commands/simplify_cmd.cpp:1: #include "simplify/drivers.h"' "$tmp/nolayer"

make_tree "$tmp/outside"
mkdir -p "$tmp/outside/poly"
printf '#include "core/expr.h"\n' > "$tmp/outside/poly/kernel.cpp"
expect file_outside 1 'poly/kernel.cpp' "$tmp/outside"

exit $fail
