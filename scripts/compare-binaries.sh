#!/usr/bin/env bash
# Runs two builds of quorvane and quorvane-check side by side, under one fixed clock, on every
# file of the corpus (plain, .gz, .zst and through a pipe) and on generated inputs, and prints
# every difference of standard output, standard error, output files and exit status.
#
#   scripts/compare-binaries.sh OLD_BIN_DIR NEW_BIN_DIR [CORPUS_DIR]
#
# Each BIN_DIR holds `quorvane` and `quorvane-check`. Exits 1 when anything differs. Needs
# faketime, gzip and zstd.
set -uo pipefail

old=$1
new=$2
corpus=$(realpath "${3:-"$(dirname "$0")/../../shared/corpus"}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clock="2026-01-01 12:00:00"
# Under the fixed clock the files keep their own times, by which a changed input is found.
export NO_FAKE_STAT=1

differences=0
runs=0

# run SIDE LABEL PROGRAM ARGS...: runs one side in its own folder, under the fixed clock.
run() {
    local side=$1 label=$2 program=$3
    shift 3
    local dir="$work/$side/$label"
    mkdir -p "$dir"
    (cd "$dir" && faketime -f "@$clock" "$program" "$@" >stdout 2>stderr </dev/null
     echo $? >status)
}

# Through a pipe: the input file's bytes on standard input.
run_piped() {
    local side=$1 label=$2 program=$3 input=$4
    shift 4
    local dir="$work/$side/$label"
    mkdir -p "$dir"
    (cd "$dir" && cat "$input" | faketime -f "@$clock" "$program" - "$@" >stdout 2>stderr
     echo $? >status)
}

compare() {
    local label=$1
    runs=$((runs + 1))
    if ! diff -r "$work/old/$label" "$work/new/$label" >/dev/null; then
        differences=$((differences + 1))
        echo "DIFFERENT: $label"
        diff -r "$work/old/$label" "$work/new/$label" | head -5
    fi
    rm -rf "$work/old/$label" "$work/new/$label"
}

both() {
    local label=$1
    shift
    run old "$label" "$old/$1" "${@:2}"
    run new "$label" "$new/$1" "${@:2}"
    compare "$label"
}

both_piped() {
    local label=$1 program=$2 input=$3
    shift 3
    run_piped old "$label" "$old/$program" "$input" "$@"
    run_piped new "$label" "$new/$program" "$input" "$@"
    compare "$label"
}

forms="$work/forms"
mkdir -p "$forms"
index=0
while IFS= read -r -d '' file; do
    index=$((index + 1))
    name="f$index"
    gzip -c "$file" >"$forms/$name.gz"
    zstd -q -c "$file" >"$forms/$name.zst"
    for form in "$file" "$forms/$name.gz" "$forms/$name.zst"; do
        tag="$name-$(basename "$form" | sed 's/.*\.//')"
        both "$tag-sample" quorvane "$form" 3 a.pgn 5 b.pgn 1000000 c.pgn
        both "$tag-check" quorvane-check "$form" clean.pgn
    done
    both_piped "$name-pipe" quorvane "$file" 3 a.pgn 7 b.pgn
    both_piped "$name-pipe-check" quorvane-check "$file" clean.pgn
    rm -f "$forms/$name.gz" "$forms/$name.zst"
done < <(find "$corpus" -name '*.pgn' -print0 | sort -z)

# Generated inputs: many outputs, the same name twice, counts of 0 and below.
generated="$work/generated.pgn"
for i in $(seq 1 3000); do
    printf '[Event "g"]\n[White "w%d"]\n[Black "b"]\n[Result "1-0"]\n[ECO "%s%02d"]\n\n1. e4 e5 1-0\n\n' \
        "$i" "$(echo ABCDE | cut -c$((i % 5 + 1)))" $((i % 100))
done >"$generated"
args=()
for i in $(seq 1 70); do args+=("$i" "o$i.pgn"); done
both generated-many quorvane "$generated" "${args[@]}"
zstd -q -c "$generated" >"$work/generated.pgn.zst"
both generated-many-zst quorvane "$work/generated.pgn.zst" "${args[@]}"
both generated-twice quorvane "$generated" 3 same.pgn 4 same.pgn
both generated-zero quorvane "$generated" 0 a.pgn
both generated-negative quorvane "$generated" -5 a.pgn
both generated-too-many quorvane "$generated" 100000 a.pgn
both generated-usage quorvane "$generated"
both generated-check-usage quorvane-check

echo "compared $runs runs: $differences different"
[ "$differences" -eq 0 ]
