#!/bin/sh
# Runs an example against the simulated source started apart, as its own program, as an instrument of
# the user's would be, and the way the README starts it under wine: in the background with its input
# closed, on the port --port names, until it is stopped with Ctrl-C (SIGINT, which wine turns into
# Ctrl-C for the program).
#   with_source_apart.sh <wine wrapper> <wine prefix> <simsource.exe> <identity> <example program>
#                        <option string> [further arguments of the example]
# Run from the folder of the example program, which gets the source's resource, the option string and
# the further arguments. Then come a second source refused the same port, the lines the source received
# ("wire: <line>") and the source's own lines ("simsource: ...").
set -u
wine_run=$1 prefix=$2 simsource=$3 identity=$4 program=$5 options=$6
shift 6
dir=$(mktemp -d)
# The source writes what it receives to a file in the working folder: Windows programs get relative paths.
wire=$(mktemp -p . source-wire.XXXXXX)
trap 'rm -rf "$dir" "$wire"' EXIT

# A free port: the system's choice of a source that stops at once, its input being empty.
port=$("$wine_run" "$simsource" --until-input-ends | sed -n 's/^\([0-9][0-9]*\)\r*$/\1/p' | head -n 1)
if [ -z "$port" ]; then
    echo "The simulated source did not say its port"
    exit 1
fi

# How long the source may take to say that it serves, and to stop on Ctrl-C: a healthy source takes
# well under a second for each, also on a loaded machine. One that misses a limit is killed, and the
# test fails saying so, instead of at ctest's limit with nothing said.
limit=30
# Seconds since the epoch, to wait against.
now() { date +%s; }

# wine itself, not the wrapper, so that the signal reaches the program. wine under load sometimes fails
# before the program starts (the wrapper says why); such a start is tried again, twice at most.
start_source() {
    env -u DISPLAY WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wine "$simsource" --port "$port" --identity "$identity" --wire "$wire" </dev/null >"$dir/source" 2>&1 &
    source_pid=$!
    deadline=$(($(now) + limit))
    while ! grep -q "^simsource: serving" "$dir/source"; do
        kill -0 $source_pid 2>/dev/null || return 1
        if [ "$(now)" -ge $deadline ]; then
            kill -KILL $source_pid
            wait $source_pid 2>/dev/null
            echo "The simulated source did not say that it serves within $limit s (killed it):"
            cat "$dir/source"
            exit 1
        fi
        sleep 0.1
    done
}
attempt=1
until start_source; do
    if [ $attempt -eq 3 ]; then
        echo "The simulated source did not start:"
        cat "$dir/source"
        exit 1
    fi
    attempt=$((attempt + 1))
done

"$wine_run" "$program" "TCPIP0::127.0.0.1::$port::SOCKET" "$options" "$@"
status=$?

echo "A second source on port $port:"
"$wine_run" "$simsource" --port "$port" --until-input-ends
echo "  exit status $?"

kill -INT $source_pid
deadline=$(($(now) + limit))
while kill -0 $source_pid 2>/dev/null && [ "$(now)" -lt $deadline ]; do sleep 0.1; done
if kill -0 $source_pid 2>/dev/null; then
    kill -KILL $source_pid
    echo "simsource: did not stop within $limit s of Ctrl-C (killed it)"
fi
wait $source_pid
source_status=$?
sed 's/\r*$//; s/^/wire: /' "$wire"
grep "^simsource:" "$dir/source" | tr -d '\r'
[ $status -ne 0 ] && exit $status
[ $source_status -ne 0 ] && echo "simsource: exit status $source_status"
exit $source_status
