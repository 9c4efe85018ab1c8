#!/usr/bin/env bash
# Tools that some tests use when they are there: faketime, for the fixed-clock recipe of the
# README, and the archivers that write the compressed forms the corpus tests read (zip, bzip2,
# pbzip2, xz, lzip, zstd with pzstd, which write the server's exports, and bgzip, which writes gzip
# files whose members can be found without decoding them), igzip, the gzip tool of the
# deflate decoder the program uses, which the benchmark pairs the load of a .gz with, and 7z
# and tar for the archives. As root on Debian the
# missing ones are installed; elsewhere, or when that fails, those tests skip, so this script
# never stops the build.
set -uo pipefail

# Each tool, with the Debian package that holds it.
tools=(faketime zip unzip bzip2 pbzip2 xz lzip zstd pzstd bgzip igzip 7z tar)
declare -A package_of=([faketime]=faketime [zip]=zip [unzip]=unzip [bzip2]=bzip2 [pbzip2]=pbzip2
                       [xz]=xz-utils [lzip]=lzip [zstd]=zstd [pzstd]=zstd [bgzip]=tabix
                       [igzip]=isal [7z]=p7zip-full [tar]=tar)

missing=()
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("${package_of[$tool]}")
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
