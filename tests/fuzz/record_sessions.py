#!/usr/bin/python3
"""Records lort's sessions with real serial servers, ser2net's and pyserial's, as seeds for the
network fuzzers: what a real server says, and when, is where fuzzing should start from.

Each server stands on 127.0.0.1 in front of a virtual source of its own, and each lort command
goes through a relay that notes the server's bytes and where the client spoke between them.
A session is written twice:
  corpus/network_session/NAME  the server's script as fuzz_sockets.h reads it: the first byte
                               picks the scheme and the command, and each burst the server
                               sent in answer to the client waits for the client to send
  corpus/telnet_stream/NAME    for an RFC 2217 session, the whole stream the server sent,
                               after a byte that seeds how the fuzzer splits it
NAME says the server, the scheme and the command, such as ser2net_rfc2217_start.

Usage: /usr/bin/python3 -I tests/fuzz/record_sessions.py [BUILD]
BUILD is the build folder holding lort and the virtual source (default: build).
"""

import json
import pathlib
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time
from contextlib import ExitStack, contextmanager

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
CORPUS = HERE / "corpus"
SER2NET = "/usr/sbin/ser2net"
LOOPBACK = "127.0.0.1"

# The fuzzer takes no longer input (scripts/fuzz); a longer recording would be cut short.
LONGEST_INPUT = 512

# Steps of the network fuzzer's server script (fuzz_sockets.h).
STEP_BYTES = 0
STEP_AWAIT_SEND = 2
STEP_CLOSE = 3
LONGEST_STEP = 32

# The first byte of a network session: the scheme in bit 0, the command in bits 4 to 7;
# bits 1 to 3 left 0 have the server reached.
RAW_SCHEME = 1
COMMANDS = ["check", "start", "stop", "up", "down"]

# With its step of 0.5 kV and load of 10 MOhm, the source trips on its second step up.
SOURCE_OPTIONS = ["--max-ma", "0.08"]
ADDRESS = 80

# What lort does against each server, in order, on one source: the session's name, the command,
# the address and the state lort must find. A session without a name is not written: it only
# brings the source to the state the next one needs. The last asks an address nobody answers
# to, so that a silent source is recorded.
SESSIONS = [
    ("check", "check", ADDRESS, "up"),
    ("start", "start", ADDRESS, "up"),
    ("up", "up", ADDRESS, "up"),
    (None, "up", ADDRESS, "up"),
    ("start_alarm", "start", ADDRESS, "alarm"),
    ("check_silent", "check", ADDRESS + 1, "lost"),
]

# Far longer than bytes take to cross the loopback, and short enough that the client, whose
# every send waits this long, still opens and has its reply within its time-outs.
SERVER_QUIET = 0.01

# Loose, for a loaded machine: the servers listen, and a command ends, within a second.
START_WAIT = 10
COMMAND_WAIT = 30


class RecordingError(Exception):
    pass


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@contextmanager
def running(arguments, **options):
    process = subprocess.Popen(arguments, **options)
    try:
        yield process
    finally:
        stop(process)


@contextmanager
def virtual_source(build, folder):
    """The source on a new pseudo-terminal; yields the terminal's name."""
    program = build / "tools" / "virtual_source" / "lort-virtual-source"
    with open(folder / "source.log", "w") as log, running(
        [program, *SOURCE_OPTIONS], stdout=subprocess.PIPE, stderr=log, text=True
    ) as source:
        device = source.stdout.readline().strip()
        # Anything but a pseudo-terminal could be a line of this machine's, its console.
        if not device.startswith("/dev/pts/"):
            raise RecordingError("the virtual source gave no pseudo-terminal: " + repr(device))
        yield device
        source.stdout.close()


def free_port():
    with socket.socket() as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


def listening(port):
    """Whether something listens on the loopback port, as the kernel lists it: connecting to
    find out would have ser2net open the device."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        next(table)
        return any(
            fields[1] == wanted and fields[3] == "0A"
            for fields in (line.split() for line in table)
        )


@contextmanager
def ser2net(device, accepter, folder):
    """ser2net on the device through one accepter, `telnet(rfc2217),tcp` or `tcp`; yields its
    port. It is given a configuration of ours, always: its package's own serves a line of this
    machine's."""
    port = free_port()
    configuration = folder / "ser2net.yaml"
    configuration.write_text(
        "%YAML 1.1\n---\n"
        "connection: &line\n"
        f"  accepter: {accepter},{LOOPBACK},{port}\n"
        f"  connector: serialdev,{device},9600n81,local\n"
        "  options:\n"
        "    kickolduser: false\n"
    )
    log_path = folder / "ser2net.log"
    with open(log_path, "w") as log, running(
        [SER2NET, "-n", "-u", "-c", configuration], stdout=log, stderr=log
    ) as server:
        give_up = time.monotonic() + START_WAIT
        while not listening(port):
            if server.poll() is not None or time.monotonic() > give_up:
                log.flush()
                raise RecordingError("ser2net did not listen: " + log_path.read_text())
            time.sleep(0.01)
        yield port


@contextmanager
def pyserial_server(device, folder):
    """The tests' server on pyserial's side of RFC 2217; yields its port."""
    with running(
        [sys.executable, "-I", ROOT / "tests" / "rfc2217_server.py", device],
        stdout=subprocess.PIPE,
        text=True,
    ) as server:
        ready, _, _ = select.select([server.stdout], [], [], START_WAIT)
        words = server.stdout.readline().split() if ready else []
        if len(words) != 2 or words[0] != "PORT":
            raise RecordingError("the pyserial server did not listen")
        yield int(words[1])
        server.stdout.close()


def receive(side):
    try:
        return side.recv(4096)
    except ConnectionError:
        return b""


def relay(listener, server_port, events):
    """Carries one connection between the client and the server, noting in `events` each piece
    as ("client", bytes) or ("server", bytes), and ("server", None) where the server closed.

    The client's bytes reach the server only once it has been quiet for a while, so that all
    the server sends after them is its answer to them, or comes later on its own: bytes that
    were on their way as the client spoke would be taken for an answer, and the fuzzer's
    server would keep them back for a send that the client, having all it waits for, never
    makes."""
    try:
        client, _ = listener.accept()
    except TimeoutError:
        return  # lort gave up before it connected, and says why
    with client, socket.create_connection((LOOPBACK, server_port)) as server:
        for side in (client, server):
            side.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        held = bytearray()
        last_heard = time.monotonic()  # the server's last bytes, or the connection
        while True:
            wait = max(0.0, last_heard + SERVER_QUIET - time.monotonic()) if held else None
            ready, _, _ = select.select([client, server], [], [], wait)
            if server in ready:
                data = receive(server)
                if not data:
                    events.append(("server", None))
                    return
                client.sendall(data)
                events.append(("server", data))
                last_heard = time.monotonic()
            if client in ready:
                data = receive(client)
                if not data:
                    return
                held.extend(data)
            if held and time.monotonic() >= last_heard + SERVER_QUIET:
                server.sendall(held)
                events.append(("client", bytes(held)))
                held.clear()


def record(build, scheme, server_port, command, address):
    """One lort command through the relay: its state and the events on the connection."""
    events = []
    with socket.create_server((LOOPBACK, 0)) as listener:
        listener.settimeout(COMMAND_WAIT)
        carrier = threading.Thread(target=relay, args=(listener, server_port, events))
        carrier.start()
        url = f"{scheme}://{LOOPBACK}:{listener.getsockname()[1]}"
        lort = build / "tools" / "lort" / "lort"
        done = subprocess.run(
            [lort, command, "--port", url, "--address", str(address), "--json"],
            capture_output=True,
            text=True,
            timeout=COMMAND_WAIT,
        )
        carrier.join(COMMAND_WAIT)
    if carrier.is_alive() or not done.stdout:
        raise RecordingError(f"lort {command} on {url}: {done.stderr.strip()}")
    return json.loads(done.stdout)["state"], events


def bursts(events):
    """The server's bytes as bursts, each what it sent before the client sent again, with
    whether the client had sent before it; and whether the server closed."""
    found = []
    client_spoke = False
    for side, data in events:
        if side == "client":
            client_spoke = True
        elif data is None:
            return found, True
        elif found and not client_spoke:
            found[-1][1].extend(data)
        else:
            found.append((client_spoke, bytearray(data)))
            client_spoke = False
    return found, False


def network_session(raw, command, events):
    found, closed = bursts(events)
    session = bytearray([COMMANDS.index(command) << 4 | (RAW_SCHEME if raw else 0)])
    for answered, data in found:
        if answered:
            session.append(STEP_AWAIT_SEND)
        for start in range(0, len(data), LONGEST_STEP):
            chunk = data[start : start + LONGEST_STEP]
            session.append((len(chunk) - 1) << 3 | STEP_BYTES)
            session.extend(chunk)
    if closed:
        session.append(STEP_CLOSE)
    return bytes(session)


def telnet_stream(seed, events):
    return bytes([seed]) + b"".join(data for side, data in events if side == "server" and data)


def write(target, name, content):
    path = CORPUS / target / name
    path.write_bytes(content)
    note = "" if len(content) <= LONGEST_INPUT else f", longer than the fuzzer's {LONGEST_INPUT}"
    print(f"  {path.relative_to(ROOT)}: {len(content)} bytes{note}")


def record_server(build, server_name, scheme, start_server):
    with ExitStack() as stack:
        folder = pathlib.Path(stack.enter_context(tempfile.TemporaryDirectory()))
        device = stack.enter_context(virtual_source(build, folder))
        port = stack.enter_context(start_server(device, folder))
        raw = scheme == "socket"
        for name, command, address, expected in SESSIONS:
            state, events = record(build, scheme, port, command, address)
            if state != expected:
                raise RecordingError(f"{server_name} {scheme} {command}: {state}, not {expected}")
            if name is None:
                continue
            full_name = f"{server_name}_{scheme}_{name}"
            print(f"{full_name}: {state}")
            write("network_session", full_name, network_session(raw, command, events))
            if not raw:
                # Any seed will do; the name's length splits each server's streams differently.
                write("telnet_stream", full_name, telnet_stream(len(full_name), events))


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1] if len(sys.argv) == 2 else ROOT / "build").resolve()
    servers = [
        ("ser2net", "rfc2217", lambda device, at: ser2net(device, "telnet(rfc2217),tcp", at)),
        ("ser2net", "socket", lambda device, at: ser2net(device, "tcp", at)),
        ("pyserial", "rfc2217", pyserial_server),
    ]
    try:
        for server_name, scheme, start_server in servers:
            record_server(build, server_name, scheme, start_server)
    except (RecordingError, OSError, subprocess.SubprocessError) as error:
        sys.exit("record_sessions: " + str(error))


if __name__ == "__main__":
    main()
