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
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)") || status=$?
# Stop only this build's wine prefix; nothing of it may outlive the run.
WINEPREFIX="$PWD/$build/wineprefix" wineserver -k 2>/dev/null || true
exit $status
