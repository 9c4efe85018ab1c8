#!/usr/bin/env bash
# Makes sure the libraries the build links against are installed. On a Debian machine run as
# root the missing packages are installed with apt-get; anywhere else the script stops and
# prints the command that installs them.
set -euo pipefail

packages=(pkg-config zlib1g-dev libzstd-dev libbz2-dev liblzma-dev libisal-dev libarchive-dev)

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# pkg-config answers on any system (libbz2 has no .pc file: its header is looked for); the
# Debian package names are only needed when that does not settle it.
if command -v pkg-config >/dev/null 2>&1 && pkg-config --exists zlib libzstd liblzma libisal libarchive &&
    echo '#include <bzlib.h>' | ${CXX:-c++} -E -x c++ - >/dev/null 2>&1; then
    exit 0
fi

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
    for package in "${packages[@]}"; do
        is_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && exit 0
else
    missing=("${packages[@]}")
fi

command_line="apt-get update && apt-get install -y ${missing[*]}"
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing missing build dependencies: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
    exit 0
fi

echo "Missing build dependencies: ${missing[*]}" >&2
echo "Install them with: sudo sh -c '$command_line'" >&2
exit 1
