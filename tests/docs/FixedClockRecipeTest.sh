#!/usr/bin/env bash
# The recipe for repeating a run, as the document that gives it writes it: the variables it
# sets (NO_FAKE_STAT=1 among them, so that the input's times stay real) and `faketime -f` with
# a fixed time. Under it, runs seconds apart choose the same games; another fixed second
# chooses others; and a fixed time picks the seed that the randomness report names for that
# second.
#   FixedClockRecipeTest.sh <quorvane> <example pgn> <document holding the recipe>
set -euo pipefail

quorvane=$1 example=$2 document=$3

fail() {
    echo "FAIL: $*"
    exit 1
}

# The recipe is the line that runs faketime -f, after the variables it sets.
recipe=$(grep -E "^ *([A-Z_]+=[^ ]+ +)*faketime -f '[^']+' quorvane " "$document" | head -n 1 || true)
[[ -n $recipe ]] ||
    fail "$document gives no recipe of the form: [VAR=value ...] faketime -f '<time>' quorvane ..."
read -ra words <<< "$recipe"
settings=()
for word in "${words[@]}"; do
    [[ $word =~ ^[A-Z_]+= ]] || break
    settings+=("$word")
done
[[ " ${settings[*]} " == *" NO_FAKE_STAT=1 "* ]] ||
    fail "the recipe does not set NO_FAKE_STAT=1, without which faketime freezes the input's times: $recipe"

if ! command -v faketime > /dev/null; then
    echo "faketime is not installed (Debian package faketime): skipped"
    exit 77
fi
# A sanitizer build wants its runtime first among the libraries; faketime preloads its own.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
export "${settings[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-faketime-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

run_at() {  # <fixed time> <output> [<count> <output> ...]: stdout to <output>.out
    local time=$1 name=$2
    shift
    faketime -f "$time" "$quorvane" "$example" 12 "$@" > "$name.out" 2>&1 ||
        fail "run at $time: $(cat "$name.out")"
}

run_at '2025-01-01 00:00:00' first.pgn
# The same fixed time, with the run starting more than a second later: the recipe must stop the
# clock, not only set it.
faketime -f '2025-01-01 00:00:00' bash -c 'sleep 1.1; exec "$@"' - \
    "$quorvane" "$example" 12 again.pgn > again.pgn.out 2>&1 || fail "late run: $(cat again.pgn.out)"
cmp -s first.pgn again.pgn || fail "two runs with one fixed time chose different games"
[[ $(tail -n 5 first.pgn.out) == $(tail -n 5 again.pgn.out) ]] ||
    fail "two runs with one fixed time printed different counts"

run_at '2025-01-01 00:00:01' other.pgn
if cmp -s first.pgn other.pgn; then fail "runs at two fixed seconds chose the same games"; fi

# Second 156 of 1970 is the run of the randomness report (doc/randomness.md) in which ECO E got
# 1 game against its share of 2.4 over the outputs of 12 and 6 games.
run_at '1970-01-01 00:02:36' seed156-12.pgn 6 seed156-6.pgn
e_games=$(awk '/^[0-9]+ games ECO E$/ { sum += $1 } END { print sum + 0 }' seed156-12.pgn.out)
[[ $e_games == 1 ]] || fail "at second 156 ECO E gave $e_games games, not 1"
echo "a fixed clock repeats a run"
