#!/usr/bin/env bash
# The folders of src/ are stages, each built on the ones before it. A file may include its own
# stage and earlier ones only, and the two programs (sampler, checker) never include each other.
# Prints every include that points the other way and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Earliest first. pgn/fast is a stage of its own on top of the exact reader.
stages=(core os input output pgn pgn/fast load sample copy chess sampler checker)

rank_of() {
    local path=$1 best=-1 i
    for i in "${!stages[@]}"; do
        case $path in "${stages[$i]}"/*) best=$i ;; esac
    done
    echo "$best"
}

status=0
while IFS= read -r file; do
    own=$(rank_of "$file")
    if [ "$own" -lt 0 ]; then
        echo "layout: $file is in no stage folder"
        status=1
        continue
    fi
    while IFS=: read -r line target; do
        target=${target#*\"}
        target=${target%\"*}
        rank=$(rank_of "$target")
        [ "$rank" -lt 0 ] && continue  # generated or system header
        if [ "$rank" -gt "$own" ] || { [ "$rank" -ne "$own" ] && [ "${stages[$rank]}" = sampler ]; }; then
            echo "layout: src/$file:$line includes $target, of the later stage ${stages[$rank]}/"
            status=1
        fi
    done < <(grep -n '^#include "' "$file" || true)
done < <(find . -name '*.cpp' -o -name '*.h' -o -name '*.h.in' | sed 's#^\./##' | sort)

[ "$status" -eq 0 ] && echo "layout: every include of src/ points to its own or an earlier stage"
exit "$status"
