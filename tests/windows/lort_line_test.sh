#!/usr/bin/env bash
# lort.exe under Wine on lines that go away. A watch through ser2net stopped and started again,
# and a watch on COM1 while the Linux virtual source behind it ends and starts again on its
# link, log the exchanges they could not make as closed, say so, and come back by themselves.
# Then, in a network of the test's own, with a Wine server of its own there (Wine's sockets are
# its server's), `lort.exe up` whose request the network loses, with every retransmission of
# it, exits 1 and is never carried out once the network carries everything again.
#   lort_line_test.sh lort.exe VIRTUAL-SOURCE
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
    if [ -n "${ser2net_pid:-}" ]; then
        kill "$ser2net_pid" 2> /dev/null || true
        wait "$ser2net_pid" 2> /dev/null || true
    fi
    [ -n "${source_pid:-}" ] && kill "$source_pid" 2> /dev/null
    [ -n "${watch_pid:-}" ] && kill "$watch_pid" 2> /dev/null
    # ser2net's default configuration serves this machine's console line: none of ours may
    # outlive the test.
    if pgrep -f -- "$work/ser2net.yaml" > /dev/null; then
        echo "lort_line_test.sh: a ser2net of this test is still running" >&2
        status=1
    fi
    if [ "${LORT_IN_PRIVATE_NETWORK:-}" = 1 ]; then
        wineserver -k 2> /dev/null || true
    else
        rm -rf "$com1"
        mkdir -p "$com1"
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

source "$here/tests/windows/lort_under_wine.sh"

# Whether something listens on 127.0.0.1:PORT, as the kernel lists it (state 0A): connecting
# to find out would make ser2net open the device.
listening() {
    grep -q "^ *[0-9]*: $(printf '0100007F:%04X' "$1") [0-9A-F:]* 0A " /proc/net/tcp
}

# Writes a ser2net configuration of the test's own for the device $1: an RFC 2217 accepter on
# port $2 and a raw one on port $3.
configure_ser2net() {
    cat > "$work/ser2net.yaml" << EOF
%YAML 1.1
---
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$2
  connector: serialdev,$1,9600n81,local
  options:
    kickolduser: false
connection: &raw
  accepter: tcp,127.0.0.1,$3
  connector: serialdev,$1,9600n81,local
  options:
    kickolduser: false
EOF
}
# Never without -c: the system's configuration serves this machine's console line.
start_ser2net() {
    /usr/sbin/ser2net -n -u -c "$work/ser2net.yaml" >> "$work/ser2net.log" 2>&1 &
    ser2net_pid=$!
    for _ in $(seq 100); do
        listening "$1" && listening "$2" && return 0
        sleep 0.05
    done
    echo "lort_line_test.sh: ser2net does not listen: $(cat "$work/ser2net.log")" >&2
    exit 1
}
stop_ser2net() {
    kill "$ser2net_pid"
    wait "$ser2net_pid" || true
    ser2net_pid=
}

# Two loopback ports the system would give now, held until both are picked so that they
# differ.
free_ports() {
    python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))'
}

# How many requests for a step up the source's log $1 shows.
steps_up() {
    grep -c 'request 0x50 0x68 0x0 0x7F' "$1" || true
}

if [ "${LORT_IN_PRIVATE_NETWORK:-}" = 1 ]; then
    ip link set lo up
    # ser2net's resolver takes a system whose one IPv4 address is 127.0.0.1 for one with none.
    ip address add 10.255.0.1/32 dev lo
    start_source "$work/source" "$work/source.log"
    read -r rfc2217_port raw_port < <(free_ports)
    configure_ser2net "$(readlink -f "$work/source")" "$rfc2217_port" "$raw_port"
    start_ser2net "$rfc2217_port" "$raw_port"
    # Behind RFC 2217 the request goes with the purge before it; raw, it is the request alone.
    for run in "rfc2217 $rfc2217_port 0xfffa2c0c" "socket $raw_port 0x5068007f"; do
        read -r scheme port wire <<< "$run"
        name="$scheme://127.0.0.1:$port"
        run_lort start --port "$name"
        [ "$status" -eq 0 ] || fail "lort.exe start --port $name: exit $status: $(cat "$work/err")"
        before=$(steps_up "$work/source.log")
        nft add table inet lort_stall
        nft add chain inet lort_stall output '{ type filter hook output priority 0; policy accept; }'
        nft add rule inet lort_stall output tcp dport "$port" @ih,0,32 "$wire" drop
        run_lort up --port "$name"
        nft delete table inet lort_stall
        [ "$status" -eq 1 ] || fail "lort.exe up --port $name, its request lost: exit $status"
        [ "$(tail -n 1 "$work/out")" = "нет связи" ] ||
            fail "lort.exe up --port $name, its request lost: $(cat "$work/out")"
        expected="lort: the line is gone: the network did not answer, and the connection was reset"
        [ "$(cat "$work/err")" = "$expected" ] ||
            fail "lort.exe up --port $name, its request lost: errors '$(cat "$work/err")'"
        # Long enough for TCP to have sent again anything it still held.
        sleep 3
        [ "$(steps_up "$work/source.log")" -eq "$before" ] ||
            fail "lort.exe up --port $name: the step reported failed was carried out later"
        run_lort up --port "$name"
        [ "$status" -eq 0 ] || fail "lort.exe up --port $name after the heal: exit $status"
        [ "$(steps_up "$work/source.log")" -eq $((before + 1)) ] ||
            fail "lort.exe up --port $name after the heal: not one step"
    done
    [ "$failures" -eq 0 ]
    exit
fi

# A watch of 28 exchanges at 4 a second, its CSV in $work/watch.csv and its errors in
# $work/watch.err, in the background; returns once it has logged its first exchanges.
start_watch() {
    "$wine_run" "$lort" watch --port "$1" --every 0.25 --count 28 --csv \
        > "$work/watch.csv" 2> "$work/watch.err" &
    watch_pid=$!
    for _ in $(seq 100); do
        [ "$(wc -l < "$work/watch.csv")" -ge 4 ] && return 0
        sleep 0.05
    done
    fail "lort.exe watch --port $1 logs nothing: $(cat "$work/watch.err")"
}
# Waits for the watch, and checks that its line was up, then closed for a while after at most
# one exchange lost as the line went, then up again, that it said so in the words $1 and that
# it exited 1.
expect_line_came_back() {
    local watch_status=0
    wait "$watch_pid" || watch_status=$?
    watch_pid=
    sed -i 's/\r$//' "$work/watch.csv" "$work/watch.err"
    local states
    states=$(tail -n +2 "$work/watch.csv" | cut -d, -f3 | uniq | tr '\n' ' ')
    [ "$states" = "up closed up " ] || [ "$states" = "up lost closed up " ] ||
        fail "watch on $2: states $states"
    [ "$(sed -n 1p "$work/watch.err")" = "lort: the line is gone: $1" ] ||
        fail "watch on $2: $(cat "$work/watch.err")"
    [ "$(sed -n 2p "$work/watch.err")" = "lort: the line is back" ] ||
        fail "watch on $2: $(cat "$work/watch.err")"
    grep -q '^lort: 28 exchanges, .* closed, 1 drops, 1 reconnections, ' "$work/watch.err" ||
        fail "watch on $2: $(cat "$work/watch.err")"
    [ "$watch_status" -eq 1 ] || fail "watch on $2: exit $watch_status"
}

# ser2net stopped under the watch, as a restart of its service does, and started again.
start_source "$work/source" "$work/source.log"
read -r rfc2217_port raw_port < <(free_ports)
configure_ser2net "$(readlink -f "$work/source")" "$rfc2217_port" "$raw_port"
start_ser2net "$rfc2217_port" "$raw_port"
start_watch "rfc2217://127.0.0.1:$rfc2217_port"
stop_ser2net
sleep 1.5
start_ser2net "$rfc2217_port" "$raw_port"
expect_line_came_back "the server closed the connection" "ser2net stopped and started again"
stop_ser2net
stop_source

# The virtual source on COM1 ended under the watch and started again on its link.
start_source "$com1" "$work/first.log"
start_watch COM1
stop_source
sleep 1.5
start_source "$com1" "$work/second.log"
expect_line_came_back "the device is gone" "COM1, its source started again"
grep -q 'request 0x50 0x6B 0x0 0x52' "$work/second.log" ||
    fail "the source started again on COM1 heard no link check"
stop_source

# The rest in a network of its own, with a Wine prefix of its own whose server starts there.
as_root=(--net)
[ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user --net)
LORT_IN_PRIVATE_NETWORK=1 WINEPREFIX="$here/build-windows/wine-prefix-network" \
    unshare "${as_root[@]}" -- "$0" "$@" || fail "a request the network lost"

[ "$failures" -eq 0 ]
