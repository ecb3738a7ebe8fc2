#!/bin/sh
# Fails when a file under src/ includes a header of a higher layer, and prints
# each such #include line.  The layers, lowest first:
#   core  engine  display  commands  frontend
# A file may include headers of its own layer and of the layers below it.
# Within engine/ the sub-folders may include one another.  Every file must sit
# in one of the five folders, and every quoted include must name one of them.
# Usage: layers.sh [SRC_DIR]
src=${1:-"$(dirname "$0")/../src"}
cd "$src" || exit 2
find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort | xargs awk '
    BEGIN {
        split("core engine display commands frontend", names, " ")
        for (k in names) rank[names[k]] = k
        bad = 0
    }
    FNR == 1 {
        split(FILENAME, part, "/")
        own = part[1]
        if (!(own in rank)) {
            printf "%s: file outside the layers %s\n", FILENAME, "core engine display commands frontend"
            bad = 1
        }
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub(/^[^"]*"/, "", target)
        sub(/".*$/, "", target)
        if (index(target, "/") == 0) next     # a header beside the file
        split(target, tp, "/")
        layer = tp[1]
        if (!(layer in rank)) {
            printf "%s:%d: %s  (no layer named %s)\n", FILENAME, FNR, $0, layer
            bad = 1
        } else if ((own in rank) && rank[layer] > rank[own]) {
            printf "%s:%d: %s  (%s includes the higher layer %s)\n", FILENAME, FNR, $0, own, layer
            bad = 1
        }
    }
    END { exit bad }'
status=$?
[ $status -eq 0 ] || echo "layers.sh: includes that point to a higher layer (or to no layer) were found" >&2
exit $status
