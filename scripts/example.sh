#!/usr/bin/env bash
# The example session: builds the driver and the example client, registers the driver in a private
# wine prefix and runs the client, which creates the driver by its ProgID, initializes it in
# simulation mode, prints its identity and an error description, and closes it.
# Usage: scripts/example.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target ZelkorACPwr simulated_session >/dev/null

prefix=$(mktemp -d)
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1

# Windows programs get relative paths from their working directory, never Unix paths.
cd "$build/bin"
out=$(mktemp)
wine regsvr32 /s ZelkorACPwr.dll >"$out" 2>&1 || { cat "$out"; echo "registration failed"; exit 1; }
status=0
wine simulated_session.exe >"$out" 2>&1 || status=$?
tr -d '\r' <"$out"
rm -f "$out"
exit $status
