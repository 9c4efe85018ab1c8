#!/usr/bin/env bash
# Every kind of line that quorvane-check prints about what it passed over or left out stands
# in its manual page: the program's own lines, numbers written as "#", against the page's
# form of them, placeholders written as "#", once fonts and escapes are undone.
#   CheckReportLinesTest.sh <quorvane-check> <page>
set -euo pipefail

check=$1 page=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-report-lines-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

game() { printf '[White "w"]\n[Black "b"]\n[Result "1-0"]\n[ECO "%s"]\n\n%s\n\n' "$1" "$2"; }
# A syntax error with lines passed over, one accepted game left out of the output, then tag
# sections with no game, a cut game, and one that runs into a comment with no closing brace.
{
    game A00 '1. e4 1-0'
    printf '[White "w" x]\n[Black "b"]\n1. e4 1-0\n\n'
    printf '[White "w"]\n[Black "b"]\n[Result "1-0"]\n[ECO "A00"]\n\n1. e4 1-0 [White "w"] *\n\n'
    game B00 '1. d4 1-0'
} > report.pgn
{ game A00 '1. e4 1-0'; printf '[Event "a"]\n\n[Event "b"]\n'; } > sections.pgn
{ game A00 '1. e4 1-0'; printf '[Event "cut"]\n\n1. e4\n'; } > cut.pgn
{ game A00 '1. e4 1-0'; printf '[Event "cut"]\n\n1. e4 {no end\n'; } > comment.pgn

lines=$(for input in report.pgn sections.pgn cut.pgn comment.pgn; do
            "$check" "$input" clean.pgn || true
        done | grep -v '^summary: ' | grep -v ', line [0-9]* char ')
[[ $(wc -l <<< "$lines") == 5 ]] || { echo "FAIL: expected five lines, got:"; echo "$lines"; exit 1; }

plain=$(sed -e 's/\\fI[^\\]*\\f[PR]/#/g' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\(dq/"/g' \
            -e 's/\\&//g' "$page")
missing=0
while IFS= read -r line; do
    form=$(sed -e 's/[0-9][0-9]*/#/g' <<< "$line")
    if ! grep -qF -- "$form" <<< "$plain"; then
        echo "FAIL: $page does not show the line: $line"
        missing=1
    fi
done <<< "$lines"
[[ $missing == 0 ]] || exit 1
echo "$page shows all five kinds of line"
