#!/usr/bin/env bash
# Tools that some tests use when they are there (faketime, for the fixed-clock recipe of the
# README; zstd and pzstd, which write the compressed files that users download). As root on
# Debian the missing ones are installed; elsewhere, or when that fails, those tests skip, so
# this script never stops the build.
set -uo pipefail

# command:Debian package
tools=(faketime:faketime zstd:zstd pzstd:zstd)

missing=()
for entry in "${tools[@]}"; do
    tool=${entry%%:*} package=${entry#*:}
    command -v "$tool" >/dev/null 2>&1 && continue
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing test tools: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 &&
          apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1; } ||
        echo "Could not install ${missing[*]}: the tests that need them skip"
else
    echo "Not installed: ${missing[*]} (the tests that need them skip)"
fi
exit 0
