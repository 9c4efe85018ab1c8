#!/usr/bin/env bash
# Runs every fuzz target in a folder for a while each, seeded from the project's examples and
# fixtures and from the real PGN corpus where it is present.
#   run-fuzzers.sh <folder of fuzz targets> <seconds per target> <corpus folder> [seed folder...]
# Each target keeps what it learns in <corpus folder>/<target>, so later runs start from there.
# A finding stops the run with the target's report and the input in <corpus folder>/crashes.
set -euo pipefail

targets=$1 seconds=$2 corpus=$3
shift 3
seeds=()
for folder in "$@"; do
    [[ -d $folder ]] && seeds+=("$folder")
done

# Long enough for several real games, short enough for chunk sizes down to one byte.
max_len=${FUZZ_MAX_LEN:-65536}
found=0
mkdir -p "$corpus/crashes"
for target in "$targets"/*Fuzz; do
    [[ -x $target ]] || continue
    name=$(basename "$target")
    mkdir -p "$corpus/$name"
    log="$corpus/$name.log"
    echo "== $name: $seconds s (seeds: ${seeds[*]:-none})"
    if "$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
        -artifact_prefix="$corpus/crashes/$name-" -print_final_stats=1 \
        "$corpus/$name" "${seeds[@]}" > "$log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || tail -n 3 "$log"
    else
        echo "FAIL: $name found a fault; its report:"
        tail -n 60 "$log"
        found=1
    fi
done
[[ $found == 0 ]] || exit 1
