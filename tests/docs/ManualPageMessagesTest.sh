#!/usr/bin/env bash
# Every message of the README's tables (the Message column of the messages table and the
# Reason column of the reasons table) must stand, byte for byte, in the manual page: on one
# source line, once the page's escapes for hyphens, quotes and fonts are undone.
#   ManualPageMessagesTest.sh <README.md> <page>
set -euo pipefail

readme=$1 page=$2

# The backquoted texts of one column of the README's two tables.
messages=$(awk -F'|' '
    /^\| *Situation *\| *Message *\|/ { column = 3; next }
    /^\| *Reason *\| *Meaning *\|/ { column = 2; next }
    !/^\|/ { column = 0 }
    column {
        cell = $column
        while (match(cell, /`[^`]+`/)) {
            print substr(cell, RSTART + 1, RLENGTH - 2)
            cell = substr(cell, RSTART + RLENGTH)
        }
    }' "$readme")
[[ -n $messages ]] || { echo "FAIL: no message found in the tables of $readme"; exit 1; }

plain=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' \
            -e 's/\\&//g' -e 's/\\e/\\/g' "$page")

missing=0
count=0
while IFS= read -r message; do
    count=$((count + 1))
    if ! grep -qF -- "$message" <<< "$plain"; then
        echo "FAIL: $page does not list the README's message: $message"
        missing=1
    fi
done <<< "$messages"
[[ $missing == 0 ]] || exit 1
echo "$page lists all $count messages of the README's tables"
