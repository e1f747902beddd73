#!/usr/bin/env bash
# The Debian packages the build and the tests need beyond a fresh machine: the mingw-w64 posix-threads
# cross compilers, widl, wine, the IDL files widl imports, the GoogleTest sources the tests build, and
# python3 for the serial port test's instrument on a pseudo-terminal.
set -euo pipefail
pkgs="wine wine64 libwine-dev mingw-w64-tools g++-mingw-w64-x86-64-posix googletest ninja-build cmake python3"
missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
echo "install-deps.sh: installing$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
