#!/usr/bin/env bash
# The folders of src/ are stages, each built on the ones before it. A file may include its own
# stage and earlier ones only; folders that share a stage are siblings that never include each
# other (the two programs, sampler and checker; the formats of input/formats).
# Prints every include that points the other way and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Earliest first; one entry is one stage, and an entry of several folders is a stage of siblings.
# pgn/fast is a stage of its own on top of the exact reader. input/ is rooms in this order: the
# core (byte sources, file, memory, wrappers), spool/ (pipes kept in a file), frames/ (the
# frame-parallel engine), formats/ (what every format shares), each format, formats/archive/
# (the archives libarchive reads, whose members are named and chosen as a zip archive's are),
# open/, the one place that picks a kind and so knows them all, and collection/ (a folder's
# files as one input, each file opened as a lone input is).
stages=(core os
    input input/spool input/frames input/formats
    "input/formats/gzip input/formats/zstd input/formats/bzip2 input/formats/xz input/formats/zip"
    input/formats/archive input/open input/collection
    output pgn pgn/fast load sample copy chess "sampler checker")

# Prints "rank folder" of the deepest stage folder holding path, or "-1 -" for none.
place_of() {
    local path=$1 rank=-1 where=- i folder
    for i in "${!stages[@]}"; do
        for folder in ${stages[$i]}; do
            case $path in "$folder"/*) rank=$i where=$folder ;; esac
        done
    done
    echo "$rank $where"
}

is_stage_folder() {
    local entry folder
    for entry in "${stages[@]}"; do
        for folder in $entry; do [ "$folder" = "$1" ] && return 0; done
    done
    return 1
}

status=0
while IFS= read -r file; do
    read -r own own_folder < <(place_of "$file")
    if [ "$own" -lt 0 ] || ! is_stage_folder "$(dirname "$file")"; then
        echo "layout: $file is in no stage folder"
        status=1
        continue
    fi
    while IFS=: read -r line target; do
        target=${target#*\"}
        target=${target%\"*}
        read -r rank folder < <(place_of "$target")
        [ "$rank" -lt 0 ] && continue  # generated or system header
        if [ "$rank" -gt "$own" ]; then
            echo "layout: src/$file:$line includes $target, of the later stage $folder/"
            status=1
        elif [ "$rank" -eq "$own" ] && [ "$folder" != "$own_folder" ]; then
            echo "layout: src/$file:$line includes $target, of the sibling stage $folder/"
            status=1
        fi
    done < <(grep -n '^#include "' "$file" || true)
done < <(find . -name '*.cpp' -o -name '*.h' -o -name '*.h.in' | sed 's#^\./##' | sort)

[ "$status" -eq 0 ] && echo "layout: every include of src/ points to its own or an earlier stage"
exit "$status"
