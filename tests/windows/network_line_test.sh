#!/usr/bin/env bash
# lort.exe and the Windows console under Wine, on the Linux virtual source behind one ser2net
# on loopback: its RFC 2217 accepter, its raw one, and a port where nobody listens. lort.exe's
# output is checked here; the console is driven by console_window_test.exe, on the display of
# scripts/wine-run --start-server. Prints how long each run of lort.exe took.
#   network_line_test.sh DRIVER.exe lort-console.exe lort.exe VIRTUAL-SOURCE
set -euo pipefail
driver=$1
console=$2
lort=$3
virtual_source=$4
here=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$here/scripts/wine-run"

work=$(mktemp -d)
configuration="$work/ser2net.yaml"
cleanup() {
    local status=$?
    if [ -n "${ser2net_pid:-}" ]; then
        kill "$ser2net_pid" 2> /dev/null || true
        wait "$ser2net_pid" 2> /dev/null || true
    fi
    [ -n "${slow_pid:-}" ] && kill "$slow_pid" 2> /dev/null
    [ -n "${source_pid:-}" ] && kill "$source_pid" 2> /dev/null
    # ser2net's default configuration serves this machine's console line: none of ours may
    # outlive the test.
    if pgrep -f -- "$configuration" > /dev/null; then
        echo "network_line_test.sh: a ser2net of this test is still running" >&2
        status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# Four loopback ports the system would give now, held until all are picked so that they
# differ: two for ser2net, one that nobody will listen on, and one for a server that answers
# late.
read -r rfc2217_port raw_port refused_port slow_port < <(python3 -c '
import socket
held = [socket.socket() for _ in range(4)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))')

# 12.34 kV a step through 2 MOhm: two steps up stay below the current limit.
"$virtual_source" --link "$work/source" --step 12.34 --load-mohm 2 --max-ma 20 \
    > /dev/null 2> "$work/source.log" &
source_pid=$!
for _ in $(seq 50); do [ -L "$work/source" ] && break; sleep 0.1; done
[ -L "$work/source" ] || { echo "network_line_test.sh: no virtual source" >&2; exit 1; }

device=$(readlink -f "$work/source")
cat > "$configuration" << EOF
%YAML 1.1
---
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc2217_port
  connector: serialdev,$device,9600n81,local
  options:
    kickolduser: false
connection: &raw
  accepter: tcp,127.0.0.1,$raw_port
  connector: serialdev,$device,9600n81,local
  options:
    kickolduser: false
EOF
# Never without -c: the system's configuration serves this machine's console line.
/usr/sbin/ser2net -n -u -c "$configuration" > "$work/ser2net.log" 2>&1 &
ser2net_pid=$!

# Whether something listens on 127.0.0.1:PORT, as the kernel lists it (state 0A): connecting
# to find out would make ser2net open the device.
listening() {
    grep -q "^ *[0-9]*: $(printf '0100007F:%04X' "$1") [0-9A-F:]* 0A " /proc/net/tcp
}
for _ in $(seq 100); do
    listening "$rfc2217_port" && listening "$raw_port" && break
    sleep 0.05
done
if ! listening "$rfc2217_port" || ! listening "$raw_port"; then
    echo "network_line_test.sh: ser2net does not listen: $(cat "$work/ser2net.log")" >&2
    exit 1
fi

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Runs lort.exe; leaves its exit status in $status, its output and errors without the CRs of
# Windows line ends in $work/out and $work/err, and its time in milliseconds in $took.
run_lort() {
    local started
    started=$(date +%s%N)
    status=0
    "$wine_run" "$lort" "$@" > "$work/out" 2> "$work/err" || status=$?
    took=$((($(date +%s%N) - started) / 1000000))
    sed -i 's/\r$//' "$work/out" "$work/err"
    echo "lort.exe $*: exit $status in $took ms"
}

# Wine's start-up, which every run below pays too.
run_lort --version
startup=$took

rfc2217="rfc2217://127.0.0.1:$rfc2217_port"
raw="socket://127.0.0.1:$raw_port"
# The source switched on through one accepter and a step up through the other; a check
# through either then reads the same source.
for run in "start $raw" "up $rfc2217" "check $rfc2217" "check $raw"; do
    read -r command name <<< "$run"
    run_lort "$command" --port "$name"
    [ "$status" -eq 0 ] || fail "lort.exe $command --port $name: exit $status: $(cat "$work/err")"
    [ "$(sed -n 3p "$work/out")" = "в сети" ] ||
        fail "lort.exe $command --port $name: $(cat "$work/out")"
    if [ "$command" = check ]; then
        [ "$(tail -n 2 "$work/out")" = $'12.340 кВ\n6.170 мА' ] ||
            fail "lort.exe check --port $name: $(cat "$work/out")"
    fi
done

# A refusal comes as soon as the system says nobody is there, well before the open's bound
# of 2 s would end a wait.
for name in "rfc2217://127.0.0.1:$refused_port" "socket://127.0.0.1:$refused_port"; do
    run_lort check --port "$name"
    [ "$status" -eq 69 ] || fail "lort.exe check --port $name: exit $status"
    [ ! -s "$work/out" ] || fail "lort.exe check --port $name: output $(cat "$work/out")"
    expected="lort: COM порт недоступен! «$name»: на этом порту нет сервера"
    [ "$(cat "$work/err")" = "$expected" ] ||
        fail "lort.exe check --port $name: errors '$(cat "$work/err")', not '$expected'"
    [ "$took" -lt $((startup + 1000)) ] ||
        fail "lort.exe check --port $name: $took ms, Wine's start-up taking $startup ms"
done

# A server 1.5 s away: each connection to the slow port is passed on to the RFC 2217 accepter
# once that time has gone.
python3 -c '
import socket, sys, threading, time
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(4)
def carry(source, target):
    try:
        while data := source.recv(4096):
            target.sendall(data)
    except OSError:
        pass
    for end in (source, target):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
while True:
    client, _ = listener.accept()
    time.sleep(1.5)
    server = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
    for pair in ((client, server), (server, client)):
        threading.Thread(target=carry, args=pair, daemon=True).start()
' "$slow_port" "$rfc2217_port" &
slow_pid=$!

# The console, started on the raw accepter where lort.exe has left the source; the driver
# makes the names from these ports.
grep -q '^ConsoleOnTheNetwork\.' < <("$wine_run" "$driver" --gtest_list_tests | tr -d '\r') ||
    { echo "network_line_test.sh: the driver has no ConsoleOnTheNetwork tests" >&2; exit 1; }
LORT_CONSOLE_EXE="Z:${console//\//\\}" LORT_RFC2217_PORT=$rfc2217_port LORT_RAW_PORT=$raw_port \
    LORT_REFUSED_PORT=$refused_port LORT_SLOW_PORT=$slow_port \
    "$wine_run" "$driver" --gtest_filter='ConsoleOnTheNetwork.*' ||
    fail "the console on the network line"

[ "$failures" -eq 0 ]
