#!/usr/bin/env bash
# Installs the build tree into a fresh staging folder with DESTDIR, checks that the programs
# and their manual pages land where `man` and a shell look for them, and runs the installed
# sampler on the bundled example.
#
#   InstallTest.sh <cmake> <build dir> <example pgn> <1 when quorvane-check is built, else 0>
set -euo pipefail

cmake=$1 build_dir=$2 example=$3 with_check=$4
stage=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install-XXXXXX")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install-run-XXXXXX")
trap 'rm -rf "$stage" "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR=$stage "$cmake" --install "$build_dir" --prefix /usr/local > "$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"

prefix=$stage/usr/local
programs=(quorvane)
if [[ $with_check == 1 ]]; then programs+=(quorvane-check); fi

expected=()
for program in "${programs[@]}"; do
    expected+=("usr/local/bin/$program" "usr/local/share/man/man1/$program.1")
done
installed=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[[ $installed == "$wanted" ]] ||
    fail "installed files differ from the expected ones:"$'\n'"$installed"$'\n'"expected:"$'\n'"$wanted"

for program in "${programs[@]}"; do
    [[ -x $prefix/bin/$program ]] || fail "$prefix/bin/$program is not executable"
    if command -v man > /dev/null; then
        found=$(MANPATH=$prefix/share/man man -w "$program") ||
            fail "man does not find $program under $prefix/share/man"
        [[ $found == "$prefix/share/man/man1/$program.1"* ]] || fail "man finds $found"
    fi
done

# The sampler, run from the staging folder on the example: the two outputs of `make run`.
cd "$work"
status=0
"$prefix/bin/quorvane" "$example" 12 sample-12.pgn 6 sample-6.pgn > out.txt 2> err.txt ||
    status=$?
[[ $status == 0 ]] || fail "quorvane exited with $status: $(cat err.txt)"
[[ ! -s err.txt ]] || fail "quorvane wrote to standard error: $(cat err.txt)"
[[ $(head -n 2 out.txt) == $'Quorvane 0.1\nRandom ECO-proportional samples of PGN games' ]] ||
    fail "banner: $(head -n 2 out.txt)"
grep -qx 'Selecting 12 games from sample-12.pgn' out.txt || fail "no progress line for 12 games"
grep -qx 'Selecting 6 games from sample-6.pgn' out.txt || fail "no progress line for 6 games"

# Per output: the count lines add up, the file holds that many games, and every line of it is
# a line of the example.
game_keys() { awk '/^\[(Round|White|Black) /{key = key $0} /^\[Result /{print key; key = ""}' "$1"; }
for count in 12 6; do
    output=sample-$count.pgn
    total=$(awk -v name="$output" '
        $0 == "Selecting '"$count"' games from " name {inside = 1; next}
        inside && /^[0-9]+ games ECO [A-E]$/ {sum += $1; if ($4 == "E") inside = 0}
        END {print sum + 0}' out.txt)
    [[ $total == "$count" ]] || fail "count lines of $output add up to $total"
    games=$(grep -c '^\[White ' "$output" || true)
    [[ $games == "$count" ]] || fail "$output holds $games games"
    if grep -Fxvq -f "$example" "$output"; then fail "$output has a line that is not in the example"; fi
done
duplicates=$( { game_keys sample-12.pgn; game_keys sample-6.pgn; } | sort | uniq -d)
[[ -z $duplicates ]] || fail "a game is in both outputs: $duplicates"

if [[ $with_check == 1 ]]; then
    status=0
    "$prefix/bin/quorvane-check" "$example" > check.txt 2>&1 || status=$?
    [[ $status == 0 ]] || fail "quorvane-check exited with $status on the example: $(cat check.txt)"
fi
echo "installed under $prefix and ran: ${programs[*]}"
