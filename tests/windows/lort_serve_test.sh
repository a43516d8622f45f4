#!/usr/bin/env bash
# lort.exe serve under Wine, against the Linux virtual source on COM1: its SCPI listener answers
# PyVISA's commands as on Linux, and lort.exe presses through its frames listener by
# socket://; without --control a change is refused.
#   lort_serve_test.sh lort.exe VIRTUAL-SOURCE
set -euo pipefail
lort=$1
virtual_source=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$here/scripts/wine-run"
prefix=${WINEPREFIX:-$here/build-windows/wine-prefix}
com1="$prefix/joined-ports/com1" # where scripts/wine-run points COM1

work=$(mktemp -d)
cleanup() {
    local status=$?
    stop_server
    [ -n "${source_pid:-}" ] && kill "$source_pid" 2> /dev/null
    rm -rf "$com1"
    mkdir -p "$com1"
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

source "$here/tests/windows/lort_under_wine.sh"

# Starts lort.exe serve on COM1 with the options given, and waits until it says where it
# listens: $scpi_port and $frames_port.
start_server() {
    "$wine_run" "$lort" serve --port COM1 "$@" > /dev/null 2> "$work/serve.err" &
    server_pid=$!
    for _ in $(seq 100); do
        grep -q 'serving scpi on' "$work/serve.err" && break
        sleep 0.1
    done
    sed -i 's/\r$//' "$work/serve.err"
    scpi_port=$(sed -n 's/^lort: serving scpi on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/serve.err")
    frames_port=$(sed -n 's/^lort: serving frames on 127\.0\.0\.1:\([0-9]*\)$/\1/p' \
        "$work/serve.err")
    [ -n "$scpi_port" ] || { echo "lort_serve_test.sh: $(cat "$work/serve.err")" >&2; exit 1; }
}
# Wine's programs take no signal from here: the server is ended by its pid (wine-run
# becomes Wine itself), as a crash ends it.
stop_server() {
    if [ -n "${server_pid:-}" ]; then
        kill "$server_pid" 2> /dev/null || true
        wait "$server_pid" 2> /dev/null || true
        server_pid=
    fi
}

start_source "$com1" "$work/source.log"
start_server --scpi 127.0.0.1:0 --frames 127.0.0.1:0 --control
/usr/bin/python3 "$here/tests/serve_clients.py" commands "$scpi_port" ||
    fail "the SCPI commands through lort.exe serve"
stop_server
stop_source

start_source "$com1" "$work/source.log"
start_server --frames 127.0.0.1:0 --scpi 127.0.0.1:0 --control
run_lort start --port "socket://127.0.0.1:$frames_port"
[ "$status" -eq 0 ] || fail "lort.exe start through the frames listener: exit $status"
run_lort up --port "socket://127.0.0.1:$frames_port"
[ "$(tail -n 1 "$work/out")" = "0.050 мА" ] ||
    fail "lort.exe up through the frames listener: $(cat "$work/out")"
stop_server
stop_source

start_source "$com1" "$work/source.log"
start_server --scpi 127.0.0.1:0
/usr/bin/python3 "$here/tests/serve_clients.py" uncontrolled "$scpi_port" ||
    fail "changes refused without --control by lort.exe serve"

[ "$failures" -eq 0 ]
