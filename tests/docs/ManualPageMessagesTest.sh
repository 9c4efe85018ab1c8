#!/usr/bin/env bash
# The manual page is where a program's messages are documented. Every message of the program's
# list (tests/docs/messages/<program>.txt) must stand in its page, byte for byte, on one source
# line, once the page's escapes for hyphens, quotes and fonts are undone; and every message the
# page's DIAGNOSTICS section sets in bold between quotes must be in the list, so that a message
# added to one and not the other is caught.
#   ManualPageMessagesTest.sh <message list> <page>
set -euo pipefail

list=$1 page=$2

fail() {
    echo "FAIL: $*"
    exit 1
}

# The page with its escapes undone: \fB and the like, \- , \(aq, \(dq, \& and \e.
plain_text() {
    sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' \
        -e 's/\\&//g' -e 's/\\e/\\/g'
}

messages=$(grep -v '^#' "$list" | grep -v '^$' || true)
[[ -n $messages ]] || fail "no message in $list"
plain=$(plain_text < "$page")

missing=0
count=0
while IFS= read -r message; do
    count=$((count + 1))
    if ! grep -qF -- "$message" <<< "$plain"; then
        echo "FAIL: $page does not list the message: $message"
        missing=1
    fi
done <<< "$messages"

# The quoted arguments of .B and .BR requests in DIAGNOSTICS (the separators of .BR aside).
documented=$(awk '
    /^\.SH / { inside = ($0 ~ /^\.SH DIAGNOSTICS/); next }
    inside && /^\.BR? "/ {
        line = $0
        while (match(line, /"[^"]*"/)) {
            text = substr(line, RSTART + 1, RLENGTH - 2)
            if (text !~ /^[ ,.;:]*$/) print text
            line = substr(line, RSTART + RLENGTH)
        }
    }' "$page" | plain_text)
[[ -n $documented ]] || fail "no message found in the DIAGNOSTICS section of $page"
while IFS= read -r message; do
    if ! grep -qxF -- "$message" <<< "$messages"; then
        echo "FAIL: $page documents a message that $list does not list: $message"
        missing=1
    fi
done <<< "$documented"
[[ $missing == 0 ]] || exit 1
echo "$page lists all $count messages of $list, and no other"
