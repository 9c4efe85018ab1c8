#!/usr/bin/env bash
# The README quotes the randomness report on the bundled example in full: a fenced block right
# after the fenced block that holds the command. Runs that command and compares.
#   RandomnessFiguresTest.sh <randomness report program> <source dir>
set -euo pipefail

report=$1 source_dir=$2
arguments='examples/final-masters-2011.pgn 2000 12 6'
readme=$source_dir/README.md

# The content of the first fenced block after the line that runs the report with $arguments.
quoted=$(awk -v command="quorvane_randomness $arguments" '
    !found && index($0, command) { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { found = 3; next }
    found == 3 && /^```/ { exit }
    found == 3 { print }' "$readme")
[[ -n $quoted ]] || { echo "FAIL: $readme quotes no report for: $arguments"; exit 1; }

cd "$source_dir"
# shellcheck disable=SC2086
printed=$("$report" $arguments)
if [[ $printed != "$quoted" ]]; then
    echo "FAIL: the README's figures differ from the report's:"
    diff <(echo "$quoted") <(echo "$printed") || true
    exit 1
fi
echo "the README quotes the report on $arguments exactly"
