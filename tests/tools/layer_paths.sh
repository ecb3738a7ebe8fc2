#!/bin/sh
# Brings C++ files written against the folder-per-subsystem tree into the
# layered one: include paths of the algorithm folders gain engine/, the
# command table's headers are in commands/, the one-line listing in core/,
# the number helpers in core/fraction.h, the prompt reader in core/message.h;
# files under src/engine/ and src/core/ (but the listing and the sink
# themselves) print through core/message.h.  Idempotent.
# What it does not do, and a build or .ci/layers.sh then points at: names
# that moved between headers.  list_sub is in display/flist.h; the limits of
# calculate, sum and product in commands/calculate_cmd.h; those of the
# calculus commands, read_order and space_claim in commands/calc_common.h;
# the calculus token helpers (calc_all_finite, calc_append, ...) in
# engine/calculus/calc_tokens.h; is_op, run_end, raise_levels, copy_tokens
# in core/walk.h; getstring, prompt_str, answer_line, answer_refused,
# read_file_next, exit_program and html_escaped in core/message.h.  A new
# file that git places by the majority of its folder's moves may land in
# commands/ when it is an algorithm: it belongs in engine/<family>/.
# Usage: layer_paths.sh FILE...
for f in "$@"; do
    case "$f" in *.cpp|*.h) ;; *) continue ;; esac
    [ -f "$f" ] || continue
    sed -i -E \
        -e 's@#include "calculus/calc_common\.h"@#include "commands/calc_common.h"@' \
        -e 's@#include "(simplify|expand|poly|complex|solve|calculus|numeric)/@#include "engine/\1/@' \
        -e 's@#include "frontend/(commands|space_cmds)\.h"@#include "commands/\1.h"@' \
        -e 's@#include "display/list\.h"@#include "core/list.h"@' \
        -e 's@\b(factor_plus_sub|factor_times_sub|factor_power_sub|factor_constants_sub|combine_constants_sub|product_walk)_reference\b@\1_rescan@g' \
        "$f"
    # The number helpers: a file that uses nothing of the 2-D display gets
    # core/fraction.h in place of display/flist.h.
    if grep -q '#include "display/flist.h"' "$f" &&
       ! grep -v '#include' "$f" | grep -qE '\b(flist|flist_layout|flist_sub|list_sub|cur_line|cur_pos)\b'; then
        sed -i 's@#include "display/flist.h"@#include "core/fraction.h"@' "$f"
    fi
    case "$f" in
    *src/commands/*) sed -i 's@#include "frontend/frontend.h"@#include "core/message.h"@' "$f" ;;
    *src/core/list.cpp|*src/core/message.cpp) ;;
    *src/engine/*|*src/core/*)
        if grep -qE '(^|[^a-z_])printf\(|fprintf\(gfp, |list_proc\([^;]*, 0\);' "$f"; then
            sed -i -E -e 's/fprintf\(gfp, /msg_list(/g' -e 's/(^|[^a-z_])printf\(/\1msg_text(/g' \
                -e 's/list_proc\(([^;]*), 0\);/msg_expr(\1);/g' "$f"
        fi
        if grep -qE '\bmsg_(text|list|expr)\(' "$f" && ! grep -q '#include "core/message.h"' "$f"; then
            if grep -q '^#include "core/' "$f"; then
                awk '!done && /^#include "core\// { print "#include \"core/message.h\""; done = 1 } { print }' "$f"
            else  # after the last include of the project
                last=$(grep -n '^#include "' "$f" | tail -1 | cut -d: -f1)
                awk -v last="$last" '{ print } NR == last { print "#include \"core/message.h\"" }' "$f"
            fi > "$f.tmp" && mv "$f.tmp" "$f"
        fi
        ;;
    esac
    if sed 's@//.*@@' "$f" | grep -qE '\b(uf_fast_flag|uf_times_jump|factor_constants_batch|uf_poly_handled|factor_constants_joined|driver_round_cap|rational_taylor_flag|[a-z_]+_rescan)\b' &&
       ! grep -q '#include "engine/test_hooks.h"' "$f" && [ "${f##*/}" != test_hooks.h ]; then
        awk '!done && /^#include "/ && !/^#include "[a-z_]+\.h"/ { print "#include \"engine/test_hooks.h\""; done = 1 } { print }' "$f" > "$f.tmp" &&
            mv "$f.tmp" "$f"
    fi
done
