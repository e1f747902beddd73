#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds everything for Windows x86-64 and runs every
# test under wine. Usage: scripts/test.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$(dirname "$0")/install-deps.sh"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build"
# One wine server for the whole run, started here rather than by a test, so that ctest does not wait
# for it and no test starts while the server of the test before is shutting down.
prefix="$(cd "$build" && pwd)/wineprefix"
mkdir -p "$prefix"
WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || true
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)") || status=$?
# Stop only this build's wine prefix; nothing of it may outlive the run.
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
exit $status
