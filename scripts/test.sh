#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds everything for Windows x86-64 and runs every
# test under wine. Usage: scripts/test.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
step() { printf '== %s\n' "$*"; }

step "Installing the Debian packages the build and the tests need (only those missing)"
scripts/install-deps.sh
step "Configuring $build/"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
step "Building"
cmake --build "$build"

# One wine server for the whole run, started here rather than by a test, so that ctest does not wait
# for it and no test starts while the server of the test before is shutting down. The prefix is made
# here too, once, so that no test's time limit pays for it. Only this build's prefix is stopped at the
# end: nothing of it outlives the run, and nothing is printed after ctest's summary.
prefix="$(cd "$build" && pwd)/wineprefix"
mkdir -p "$prefix"
trap 'WINEPREFIX="$prefix" wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
step "Starting the wine server of $prefix, and creating the prefix if it is new"
WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || true
"$build/wine-run" cmd /c exit 0 >/dev/null
step "Running the tests"
# --timeout: the limit of a test that names none (every test registered here names its own).
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 120) || status=$?
exit $status
