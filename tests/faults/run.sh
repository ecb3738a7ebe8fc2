#!/bin/sh
# Plants each fault of faults.txt, one at a time, in a scratch worktree of
# the current commit, rebuilds, runs the tests and reports whether the suite
# caught it.
#
#   sh tests/faults/run.sh [faults.txt] [number...]
#
# With numbers, only the faults whose ids start with them run (3 runs 03-...).
#
# faults.txt holds blocks of three lines, separated by blank lines:
#   id: short-name -- what the fault breaks
#   find: exact text (one line, must occur in exactly one file under src/)
#   replace: the text that takes its place (first occurrence only)
# The file is found with `git grep -l -F`, so the list survives files moving
# between folders.  A fault whose text is found nowhere, or in more than one
# file, is reported "not-applicable".
#
# Each fault first runs a quick subset (the transcripts and the unit tests);
# only when that passes does the whole suite run.  Output: one line per
# fault, "caught", "missed" or "not-applicable", and a summary.
# JOBS (default 4) sets build and test parallelism; KEEP=1 keeps the scratch
# worktree for inspection.
set -u
repo=$(git rev-parse --show-toplevel) || exit 2
list=${1:-$repo/tests/faults/faults.txt}
case $list in /*) ;; *) list=$(pwd)/$list ;; esac
shift 2>/dev/null
only="$*"
JOBS=${JOBS:-4}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vx-faults.XXXXXX")
log=$scratch/log
wt=$scratch/tree

cleanup() {
    if [ "${KEEP:-0}" != 1 ]; then
        git -C "$repo" worktree remove --force "$wt" >/dev/null 2>&1
        rm -rf "$scratch"
    else
        echo "scratch tree kept in $wt"
    fi
}
trap cleanup EXIT INT TERM

git -C "$repo" worktree add --detach "$wt" HEAD >/dev/null 2>&1 || { echo "cannot make a worktree"; exit 2; }
cd "$wt" || exit 2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 2
if ! cmake --build build -j "$JOBS" >"$log" 2>&1; then
    echo "the unchanged tree does not build:"; tail -20 "$log"; exit 2
fi

# Replaces the first occurrence of $2 by $3 in file $1 (fixed strings).
plant() {
    FIND=$2 REPL=$3 perl -0pi -e 'my $f = $ENV{FIND}; my $r = $ENV{REPL}; my $i = index($_, $f); substr($_, $i, length($f)) = $r if $i >= 0;' "$1"
}

caught=0 missed=0 na=0
missed_ids=""
run_one() {
    id=$1 find=$2 repl=$3
    files=$(git grep -l -F -e "$find" -- src)
    count=$(printf '%s' "$files" | grep -c .)
    if [ "$count" -ne 1 ]; then
        echo "not-applicable  $id ($count files hold the text)"
        na=$((na + 1)); return
    fi
    plant "$files" "$find" "$repl"
    if git diff --quiet -- "$files"; then
        echo "not-applicable  $id (replacement changed nothing)"
        na=$((na + 1)); return
    fi
    verdict=""
    if ! cmake --build build -j "$JOBS" >"$log" 2>&1; then
        verdict="caught (does not build)"
    elif ! (cd build && timeout 900 ctest -j "$JOBS" -R 'transcript_|unit' >"$log" 2>&1); then
        verdict="caught (quick subset)"
    elif ! (cd build && timeout 1800 ctest -j "$JOBS" -E 'transcript_|unit' >"$log" 2>&1); then
        verdict="caught (full suite)"
    fi
    if [ -n "$verdict" ]; then
        echo "$verdict  $id  [$files]"
        caught=$((caught + 1))
    else
        echo "MISSED  $id  [$files]"
        missed=$((missed + 1)); missed_ids="$missed_ids $id"
    fi
    git checkout -q -- "$files"
}

in_range() {
    [ -z "$only" ] && return 0
    n=${1%%-*}
    for k in $only; do [ "$k" -eq "$n" ] 2>/dev/null && return 0; done
    return 1
}

id="" find="" repl=""
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
        id:*) id=${line#id: }; id=${id%% -- *} ;;
        find:*) find=${line#find: } ;;
        replace:*) repl=${line#replace: }
            if in_range "$id"; then run_one "$id" "$find" "$repl"; fi
            id="" find="" repl="" ;;
    esac
done <"$list"
echo "caught $caught, missed $missed, not applicable $na"
[ -n "$missed_ids" ] && echo "missed:$missed_ids"
[ "$missed" -eq 0 ]
