#!/bin/sh
# Runs the example session with a resource string and an option string, against the simulated source
# started apart as its own program, as an instrument of the user's would be.
#   with_source_apart.sh <wine wrapper> <simsource.exe> <identity> <option string> [example program]
# Run from the folder of the example (example_session.exe unless named). The source prints its port, then serves until its input
# closes: its input is a pipe that this script holds open while the example runs.
set -u
wine_run=$1 simsource=$2 identity=$3 options=$4 example=${5:-example_session.exe}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/input"
ZK_WINE_INPUT=keep "$wine_run" "$simsource" --identity "$identity" <"$dir/input" >"$dir/output" 2>&1 &
source_pid=$!
exec 3>"$dir/input"

# The port is the source's first line; it comes as soon as the source listens.
port=
while [ -z "$port" ] && kill -0 $source_pid 2>/dev/null; do
    port=$(sed -n '1s/^\([0-9][0-9]*\)\r*$/\1/p' "$dir/output")
    [ -n "$port" ] || sleep 0.1
done
if [ -z "$port" ]; then
    echo "The simulated source did not start:"
    cat "$dir/output"
    exit 1
fi

"$wine_run" "$example" "TCPIP0::127.0.0.1::$port::SOCKET" "$options" 3>&-
status=$?
exec 3>&-
wait $source_pid
exit $status
