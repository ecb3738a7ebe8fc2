#!/bin/bash
# The layer check on small trees: a clean tree passes; an include of a higher
# layer, an include of a folder that is no layer, and a file outside the
# layers each fail with the offending line printed.  Then the link-level
# check on three small objects: an engine object using a function of the
# commands layer fails, one using core passes.
# Usage: layers_check.sh LAYERS_SH LAYER_SYMBOLS_SH
check=$1
symbols=$2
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

obj="$tmp/obj/src"
mkdir -p "$obj/core" "$obj/engine/poly" "$obj/commands"
printf 'int core_helper() { return 1; }\n' > "$obj/core/helper.cpp"
printf 'int core_helper();\nint command_helper() { return core_helper(); }\n' > "$obj/commands/helper.cpp"
printf 'int core_helper();\nint gcd_step() { return core_helper(); }\n' > "$obj/engine/poly/good.cpp"
printf 'int command_helper();\nint gcd_bad() { return command_helper(); }\n' > "$obj/engine/poly/bad.cpp"
for f in core/helper commands/helper engine/poly/good engine/poly/bad; do
    ${CXX:-c++} -c "$obj/$f.cpp" -o "$obj/$f.cpp.o" || { echo "FAIL: cannot compile $f"; exit 1; }
done
if ! sh "$symbols" "$obj/core/helper.cpp.o" "$obj/commands/helper.cpp.o" "$obj/engine/poly/good.cpp.o"; then
    echo "FAIL symbols_clean: objects using only lower layers were refused"; fail=1
fi
out=$(sh "$symbols" "$obj/core/helper.cpp.o" "$obj/commands/helper.cpp.o" "$obj/engine/poly/bad.cpp.o")
if [ $? -eq 0 ]; then
    echo "FAIL symbols_upward: an engine object using the commands layer passed"; fail=1
elif ! printf '%s\n' "$out" | grep -qF 'engine/poly/bad.cpp.o uses command_helper()'; then
    echo "FAIL symbols_upward: output lacks the use"; echo "$out"; fail=1
fi

exit $fail
