#!/usr/bin/env bash
# lort.exe ramp under Wine, against the Linux virtual source on COM1: 0 to 20 kV at its pace and
# under its limit, and ended by a trip, by an output that is off and by a lost reply, each with
# no press after the one that ended it; a target above the limit refused with nothing sent.
#   lort_ramp_test.sh lort.exe VIRTUAL-SOURCE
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
    [ -n "${source_pid:-}" ] && kill "$source_pid" 2> /dev/null
    rm -rf "$com1"
    mkdir -p "$com1"
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

source "$here/tests/windows/lort_under_wine.sh"

# Starts the virtual source on COM1 with the options given, its log in $work/source.log.
start_source_on_com1() {
    [ -n "${source_pid:-}" ] && stop_source
    start_source "$com1" "$work/source.log" "$@"
}

# The presses up the source was sent, and whether its last request was one.
steps_up() {
    grep -c 'request 0x50 0x68 ' "$work/source.log" || true
}
ended_on_a_press() {
    grep 'request ' "$work/source.log" | tail -n 1 | grep -q 'request 0x50 0x6[89] '
}

# Switches the source's output on.
start_output() {
    run_lort start
    [ "$status" -eq 0 ] || fail "start: exit $status"
}

# Runs a ramp; checks its exit status $1, its last line $2 and the presses
# up $3 it made, and, for a ramp that failed, that nothing came after the last.
expect_ramp() {
    local want_status=$1 want_line=$2 want_ups=$3
    shift 3
    local before
    before=$(steps_up)
    run_lort ramp "$@"
    [ "$status" -eq "$want_status" ] || fail "ramp $*: exit $status: $(cat "$work/err")"
    [ "$(tail -n 1 "$work/out")" = "$want_line" ] || fail "ramp $*: $(tail -n 1 "$work/out")"
    [ $(($(steps_up) - before)) -eq "$want_ups" ] || fail "ramp $*: $(($(steps_up) - before)) ups"
    if [ "$want_status" -ne 0 ]; then
        ended_on_a_press || fail "ramp $*: a request after the press that ended it"
    fi
}

start_source_on_com1 --step 0.5
start_output
started=$(date +%s%N)
expect_ramp 0 "20.000 кВ, at the target 20.000" 40 --to 20 --max 21 --rate 2
took_ms=$((($(date +%s%N) - started) / 1000000))
[ "$took_ms" -ge 9500 ] || fail "0 to 20 kV at 2 kV/s took $took_ms ms"
highest=$(grep -o '[0-9.]* кВ ' "$work/out" | sort -n | tail -n 1 | cut -d' ' -f1)
awk -v kv="$highest" 'BEGIN { exit !(kv <= 21) }' || fail "a reading of $highest kV, above 21"

# 10 MΩ: 3.5 kV drives 0.35 mA, past the limit, and the output trips.
start_source_on_com1 --max-ma 0.3
start_output
expect_ramp 2 "0.000 кВ, the voltage fell: the source may have tripped" 7 \
    --to 5 --max 6 --rate 20

start_source_on_com1
not_following="0.000 кВ, the source did not follow: is its output on (Пуск)? Its set point may"
expect_ramp 4 "$not_following have moved by that one step" 1 --to 5 --max 6 --rate 20

# The start, the link check and two presses answered; the third press's reply lost.
start_source_on_com1 --fault none:4 --fault silence:1
start_output
lost="1.000 кВ, no good reply to up: that step may or may not have been made; not tried again"
expect_ramp 1 "$lost" 3 --to 5 --max 6 --rate 20

start_source_on_com1
run_lort ramp --to 25 --max 21
[ "$status" -eq 64 ] || fail "ramp above --max: exit $status"
[ "$(cat "$work/err")" = "lort: --to 25 is above --max 21" ] ||
    fail "ramp above --max: $(cat "$work/err")"
grep -q 'request ' "$work/source.log" && fail "ramp above --max: a request was sent"

[ "$failures" -eq 0 ]
