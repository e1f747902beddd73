#!/usr/bin/env bash
# The example session: installs what a fresh Debian machine lacks, builds the driver, the VISA-COM
# layer, the stand-ins for the IVI shared type libraries and the example client, registers the DLLs
# in a private wine prefix (the shared type libraries first, as the IVI Shared Components would be
# installed before any driver) and runs the client. The
# client starts the simulated AC source on 127.0.0.1, creates the driver by its ProgID, initializes it
# on the source's socket, prints its identity, sets and reads back the AC voltage level and the
# frequency, lists the commands the source received, shows a refused call's error and closes; then
# does the same in simulation mode.
# Usage: scripts/example.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target IviDriverTypeLib IviACPwrTypeLib ZelkorACPwr VisaComLite example_session >/dev/null

prefix=$(mktemp -d)
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1

# Windows programs get relative paths from their working directory, never Unix paths. wine's
# background processes inherit the output handles, so output goes to a file printed afterwards.
cd "$build/bin"
out=$(mktemp)
for dll in IviDriverTypeLib.dll IviACPwrTypeLib.dll VisaComLite.dll ZelkorACPwr.dll; do
    wine regsvr32 /s "$dll" </dev/null >"$out" 2>&1 || { cat "$out"; echo "registration of $dll failed"; exit 1; }
done
status=0
wine example_session.exe </dev/null >"$out" 2>&1 || status=$?
tr -d '\r' <"$out"
rm -f "$out"
exit $status
