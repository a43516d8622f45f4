#!/usr/bin/env bash
# Runs the Windows console under Wine, on the display of scripts/wine-run --start-server,
# against the virtual source on COM1, and drives it from console_window_test.exe; then once
# more with COM1 absent.
#   console_window_test.sh DRIVER.exe lort-console.exe VIRTUAL-SOURCE
set -euo pipefail
driver=$1
console=$2
virtual_source=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$here/scripts/wine-run"
prefix=${WINEPREFIX:-$here/build-windows/wine-prefix}
com1="$prefix/joined-ports/com1" # where scripts/wine-run points COM1

work=$(mktemp -d)
dpi_key='HKCU\Control Panel\Desktop'
cleanup() {
    [ -n "${source_pid:-}" ] && kill "$source_pid" 2> /dev/null
    "$wine_run" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 96 /f > /dev/null 2>&1 || true
    rm -rf "$com1" "$work"
    mkdir -p "$com1"
}
trap cleanup EXIT

export LORT_CONSOLE_EXE="Z:${console//\//\\}"

# Every test of the driver as Suite.Name, so that a pattern that matches none fails here
# instead of running nothing.
tests=$("$wine_run" "$driver" --gtest_list_tests | tr -d '\r' |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
# Runs the driver's tests that the patterns (separated by ":") select, each pattern at least one.
run_driver() {
    local pattern name found
    IFS=: read -ra patterns <<< "$1"
    for pattern in "${patterns[@]}"; do
        found=0
        for name in $tests; do
            [[ $name == $pattern ]] && found=1 && break
        done
        [ "$found" -eq 1 ] || { echo "console_window_test.sh: no test matches $pattern" >&2; exit 1; }
    done
    "$wine_run" "$driver" --gtest_filter="$1"
}

rm -rf "$com1"
"$virtual_source" --link "$com1" --fault silence:1 --step 12.34 --load-mohm 2 --max-ma 10 \
    > /dev/null 2> "$work/source.log" &
source_pid=$!
for _ in $(seq 50); do [ -L "$com1" ] && break; sleep 0.1; done
run_driver ConsoleUnderWine.WindowAs*:ConsoleUnderWine.PortList*:ConsoleUnderWine.Tab*:ConsoleUnderWine.Readouts*:ConsoleUnderWine.AddressList*

# The same window at 150 %, which Wine takes from the registry as each program starts.
"$wine_run" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 144 /f > /dev/null 2>&1
scaled=0
run_driver ConsoleUnderWine.WindowScalesWithTheScreensDpi:ConsoleUnderWine.AddressList* || scaled=$?
"$wine_run" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 96 /f > /dev/null 2>&1
[ "$scaled" -eq 0 ]

kill "$source_pid"
wait "$source_pid" || true
source_pid=
rm -rf "$com1"
mkdir -p "$com1"
run_driver ConsoleStartUnderWine.*
