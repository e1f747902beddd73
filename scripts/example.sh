#!/usr/bin/env bash
# The example sessions: installs what a fresh Debian machine lacks, builds the driver, the VISA-COM
# layer, the stand-ins for the IVI shared type libraries, the configuration server (not used here: it is
# in build/bin for an installation, as the README says), the two example clients and the simulated
# source's program (not run here: the README's section on the simulated source uses it), registers the
# DLLs in a new private wine prefix (the shared type libraries first, as the IVI Shared Components are
# installed before any driver), runs the COM client with the arguments given
# (examples/example_session.cpp says what it does), then the IVI-C client in simulation
# (examples/example_c_session.c), which sends nothing to an instrument:
#   scripts/example.sh                                      the simulated source, then simulation mode
#   scripts/example.sh "TCPIP0::10.0.0.5::5025::SOCKET"     an instrument on a socket, not reset
#   scripts/example.sh --reset "TCPIP0::10.0.0.5::5025::SOCKET"   the same, reset at Initialize ("*RST")
#   scripts/example.sh "ASRL1::INSTR" "DriverSetup=Model=1853eY, BaudRate=9600"
# ZK_BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZK_BUILD_DIR:-build}
step() { printf '== %s\n' "$*"; }

# Everything the run makes outside the build goes into one folder of its own, removed when the script
# ends, also on a failure or an interrupt: the configure log, the private wine prefix with the lock and
# the retry log the wine wrapper keeps beside it, the wrapper's output files, and the folder wine's
# server keeps its socket and lock in (wine makes it in $TMPDIR and names it in the prefix's
# "wineserver" file; Debian's wine leaves it behind when its server is stopped).
work=$(mktemp -d)
prefix="$work/wineprefix"
cleanup() {
    if [ -d "$prefix" ]; then
        # Only this prefix's server, and its end waited for: its processes write in the folder.
        WINEPREFIX="$prefix" TMPDIR="$work" wineserver -k </dev/null >/dev/null 2>&1 || true
        WINEPREFIX="$prefix" TMPDIR="$work" wineserver -w </dev/null >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# An interrupt ends the script through its exit, so that the cleanup runs once.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

step "Installing the Debian packages the build needs (only those missing; about a minute on a new machine)"
scripts/install-deps.sh

step "Configuring the build in $build/"
log="$work/configure.log"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >"$log" 2>&1; then
    cat "$log"
    echo "example.sh: configuring the build failed (cmake's messages are above)"
    exit 1
fi

step "Building ZelkorACPwr.dll, VisaComLite.dll, ZkIviConfigServer.dll, the examples and simsource.exe (a few minutes the first time)"
if ! cmake --build "$build" --target IviDriverTypeLib IviACPwrTypeLib ZelkorACPwr VisaComLite ZkIviConfigServer \
                                    example_session example_c_session simsource; then
    echo "example.sh: the build failed (the compiler's messages are above)"
    exit 1
fi

# The build's wine wrapper runs each program, here in a prefix of our own that goes at the end; wine's
# and the wrapper's temporary files go into the run's folder too.
export ZK_WINEPREFIX="$prefix" TMPDIR="$work"
run="$PWD/$build/wine-run"
[ "${build#/}" = "$build" ] || run="$build/wine-run"
step "Creating a private wine prefix in $prefix (about 10 s)"
mkdir "$prefix"
WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || true
"$run" cmd /c exit 0 >/dev/null

# Windows programs get paths relative to their working directory, never Unix paths.
cd "$build/bin"
for dll in IviDriverTypeLib.dll IviACPwrTypeLib.dll VisaComLite.dll ZelkorACPwr.dll; do
    step "Registering $dll (regsvr32)"
    "$run" regsvr32 /s "$dll" || { echo "example.sh: the registration of $dll failed"; exit 1; }
done

shown=""
for arg in "$@"; do shown+=" \"$arg\""; done
step "Running example_session.exe$shown"
"$run" example_session.exe "$@" | tr -d '\r'

step "Running example_c_session.exe (the IVI-C functions, in simulation: nothing goes to an instrument)"
"$run" example_c_session.exe | tr -d '\r'
