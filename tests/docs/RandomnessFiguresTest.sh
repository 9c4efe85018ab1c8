#!/usr/bin/env bash
# doc/randomness.md quotes the randomness report on the bundled example in full: a fenced block
# right after the fenced block that holds the command. Runs that command and compares; then
# checks that the figures on the example that doc/randomness.md and the manual page give in
# words are the report's.
#   RandomnessFiguresTest.sh <randomness report program> <source dir>
set -euo pipefail

report=$1 source_dir=$2
arguments='examples/final-masters-2011.pgn 2000 12 6'
doc=$source_dir/doc/randomness.md
page=$source_dir/man/quorvane.1

fail() {
    echo "FAIL: $*"
    exit 1
}

# The content of the first fenced block after the line that runs the report with $arguments.
quoted=$(awk -v command="quorvane_randomness $arguments" '
    !found && index($0, command) { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { found = 3; next }
    found == 3 && /^```/ { exit }
    found == 3 { print }' "$doc")
[[ -n $quoted ]] || fail "$doc quotes no report for: $arguments"

cd "$source_dir"
# shellcheck disable=SC2086
printed=$("$report" $arguments)
if [[ $printed != "$quoted" ]]; then
    echo "FAIL: the figures of $doc differ from the report's:"
    diff <(echo "$quoted") <(echo "$printed") || true
    exit 1
fi

# The figures the text gives in words, read from the report: the first/last ratio of output 1,
# the largest lag after output 2 and how many runs had a group a whole game behind then, and
# the mean counts of ECO E and B in output 2.
ratio=$(awk '$1 == "first/last" { print $2; exit }' <<< "$printed")
runs_behind=$(awk '/runs with a group a whole game or more behind:/ {
    n++; if (n == 2) print $(NF - 2) }' <<< "$printed")
read -r lag letter got share < <(awk '/largest lag behind:/ { n++; if (n == 2) {
    gsub(/[(),:]/, " "); print $4, $9, $10, $13 } }' <<< "$printed")
share=$(printf '%g' "$share")
mean() {  # <group>: its mean and its share in output 2
    awk -v group="$1" '$1 == group && $2 ~ /^[0-9]+$/ {
        split($5, m, "/"); print m[1], m[2]; exit }' <<< "$printed"
}
read -r e_mean e_share < <(mean E)
read -r b_mean b_share < <(mean B)
ahead=$(awk '/largest lead ahead:/ && $4 >= 1 { print }' <<< "$printed")
[[ -n $ratio && -n $runs_behind && -n $lag && -n $e_mean && -n $b_mean ]] ||
    fail "the report's layout is not the one this test reads"
[[ -z $ahead ]] || fail "the report has a group a whole game ahead, which the text rules out: $ahead"

joined() { tr '\n' ' ' | tr -s ' '; }
doc_text=$(joined < "$doc")
page_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" | joined)
expect() {  # <text> <name> <phrase>
    [[ $1 == *"$3"* ]] || fail "$2 does not say the report's \"$3\""
}
expect "$doc_text" "$doc" "the ratio is $ratio."
means="E gave $e_mean games on average against its share of $e_share, and B $b_mean against $b_share."
expect "$doc_text" "$doc" \
    "up to $lag games after the example's second output (in $runs_behind of 2,000 runs"
expect "$doc_text" "$doc" "$means"
expect "$page_text" "$page" \
    "behind in $runs_behind of 2,000 runs, at most $lag games (ECO $letter, with $got game against a share of $share)"
expect "$page_text" "$page" "ECO $means"
echo "$doc quotes the report on $arguments exactly, and the text gives its figures"
