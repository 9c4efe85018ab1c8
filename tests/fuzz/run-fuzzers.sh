#!/usr/bin/env bash
# Runs every fuzz target in a folder for a while each, seeded from the project's examples and
# fixtures and from the real PGN corpus where it is present.
#   run-fuzzers.sh <folder of fuzz targets> <seconds per target> <corpus folder> [seed folder...]
# Each target keeps what it learns in <corpus folder>/<target>, so later runs start from there.
# A finding stops the run with the target's report and the input in <corpus folder>/crashes.
# With QUORVANE_COVERAGE_SOURCES set to the src/ folder (and targets built with Clang's
# source-based coverage), the final corpus of each target is replayed once and the share of
# the lines of src/ it reaches is printed, per target and for all targets together.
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
    # The counts of the fuzzing itself are thrown away; only the replay below is measured.
    # A Zstandard frame may rightly ask for a 2 GiB window (what zstd --long=31 decodes): the
    # memory limit leaves room for one.
    if LLVM_PROFILE_FILE="$corpus/$name.fuzzing.profraw" \
        "$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=4096 \
        -artifact_prefix="$corpus/crashes/$name-" -print_final_stats=1 \
        "$corpus/$name" "${seeds[@]}" > "$log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || tail -n 3 "$log"
    else
        echo "FAIL: $name found a fault; its report:"
        tail -n 60 "$log"
        found=1
    fi
    rm -f "$corpus/$name.fuzzing.profraw"
done
[[ $found == 0 ]] || exit 1

sources=${QUORVANE_COVERAGE_SOURCES:-}
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata || true)
cov=$(command -v llvm-cov-14 || command -v llvm-cov || true)
[[ -n $sources && -n $profdata && -n $cov ]] || exit 0

# The line coverage column of llvm-cov's TOTAL row.
line_coverage() {
    awk '$1 == "TOTAL" { print $10 }'
}

echo "== line coverage of $sources by each target's final corpus"
objects=()
profiles=()
for target in "$targets"/*Fuzz; do
    [[ -x $target ]] || continue
    name=$(basename "$target")
    LLVM_PROFILE_FILE="$corpus/$name.profraw" \
        "$target" -runs=0 -max_len="$max_len" -timeout=30 -rss_limit_mb=4096 "$corpus/$name" "${seeds[@]}" \
        > "$corpus/$name.replay.log" 2>&1 || true
    [[ -f $corpus/$name.profraw ]] || continue
    "$profdata" merge -sparse "$corpus/$name.profraw" -o "$corpus/$name.profdata"
    rm -f "$corpus/$name.profraw"
    printf '%-20s %s\n' "$name" \
        "$("$cov" report "$target" -instr-profile="$corpus/$name.profdata" "$sources" | line_coverage)"
    objects+=("$target")
    profiles+=("$corpus/$name.profdata")
done
[[ ${#profiles[@]} -gt 0 ]] || exit 0
"$profdata" merge -sparse "${profiles[@]}" -o "$corpus/all.profdata"
others=()
for object in "${objects[@]:1}"; do
    others+=(-object "$object")
done
printf '%-20s %s\n' "all targets" \
    "$("$cov" report "${objects[0]}" "${others[@]}" -instr-profile="$corpus/all.profdata" \
        "$sources" | line_coverage)"
