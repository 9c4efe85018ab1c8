#!/usr/bin/env bash
# The recipe for repeating a run, as the document that gives it writes it: the variables it
# sets (NO_FAKE_STAT=1 among them, so that the input's times stay real) and `faketime -f` with
# a fixed time. Under it, runs seconds apart choose the same games; another fixed second
# chooses others; a fixed time picks the seed that the randomness report names for that
# second; and a rewrite of the input at its size during the run is still found. A manual page,
# when given, must give the same recipe.
#   FixedClockRecipeTest.sh <quorvane> <example pgn> <document holding the recipe> [<manual page>]
set -euo pipefail

quorvane=$1 example=$2 document=$3 manual=${4:-}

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
if [[ -n $manual ]]; then
    manual_recipe=$(grep -m 1 -F 'faketime \-f' "$manual" | sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g") ||
        fail "$manual gives no fixed-clock recipe"
    [[ $manual_recipe == "${recipe#"${recipe%%[! ]*}"}" ]] ||
        fail "the recipe of $manual ($manual_recipe) is not that of $document ($recipe)"
fi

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

# A byte of the input rewritten during the run, once its first output is written and while the
# second, a FIFO, waits for its reader: only the input's modification time shows the rewrite,
# and under the recipe the program must see the file's own. The file's time is set back first,
# so that the rewrite moves it however coarse the file system's clock.
cp "$example" rewritten.pgn
touch -d '2020-01-01 00:00:00' rewritten.pgn
mkfifo second.pgn
faketime -f '2025-01-01 00:00:00' "$quorvane" rewritten.pgn 6 first-of-two.pgn 6 second.pgn \
    > rewritten.out 2>&1 &
run=$!
for ((i = 0; i < 6000; ++i)); do
    [[ -e first-of-two.pgn ]] && break
    kill -0 "$run" 2> /dev/null || break
    sleep 0.01
done
[[ -e first-of-two.pgn ]] || fail "the run wrote no first output: $(cat rewritten.out)"
printf 'x' | dd of=rewritten.pgn bs=1 seek=100 conv=notrunc status=none
# Read and written at once, the FIFO lets the run open it at any time; the six games fit in it.
exec 3<> second.pgn
status=0
wait "$run" || status=$?
exec 3>&-
[[ $status == 1 ]] || fail "the run after the rewrite ended with status $status"
grep -qxF "Input file rewritten.pgn has changed since it was loaded" rewritten.out ||
    fail "the rewrite was not found: $(cat rewritten.out)"
echo "a fixed clock repeats a run, and a rewrite of the input is still found"
