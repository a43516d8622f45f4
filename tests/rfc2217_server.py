#!/usr/bin/python3
"""A second RFC 2217 server for the tests, pyserial's, to hold the console's client against
besides ser2net: serves the device named on the command line at 9600 8N1 on a loopback port
of the system's choice, one client at a time, and prints "PORT N" once it listens. Ends with
status 0 on SIGTERM.

Usage: rfc2217_server.py DEVICE
"""

import errno
import os
import select
import signal
import socket
import sys
import types

import serial
import serial.rfc2217

NO_MODEM_LINES = (errno.ENOTTY, errno.EINVAL)


class PseudoTerminalPort(serial.Serial):
    """A port whose device may have no modem lines, as a pseudo-terminal has none: a client's
    DTR and RTS are taken and acknowledged, as by a port whose lines are not wired, and the
    lines it is told of read as off, where pyserial would fail the whole connection."""

    def _update_dtr_state(self):
        self._tolerate(super()._update_dtr_state)

    def _update_rts_state(self):
        self._tolerate(super()._update_rts_state)

    @staticmethod
    def _tolerate(change):
        try:
            change()
        except OSError as error:
            if error.errno not in NO_MODEM_LINES:
                raise

    def _line(self, name):
        try:
            return getattr(serial.Serial, name).fget(self)
        except OSError as error:
            if error.errno not in NO_MODEM_LINES:
                raise
            return False

    cts = property(lambda self: self._line("cts"))
    dsr = property(lambda self: self._line("dsr"))
    ri = property(lambda self: self._line("ri"))
    cd = property(lambda self: self._line("cd"))


def bridge(port, client):
    """Carries bytes both ways until the client goes; the port manager takes the Telnet side.
    False when the device itself is gone."""
    manager = serial.rfc2217.PortManager(port, types.SimpleNamespace(write=client.sendall))
    while True:
        ready, _, _ = select.select([client, port.fileno()], [], [])
        if client in ready:
            data = client.recv(4096)
            if not data:
                return True
            port.write(b"".join(manager.filter(data)))
        if port.fileno() in ready:
            try:
                data = os.read(port.fileno(), 4096)
            except OSError:
                return False  # a pseudo-terminal whose other end has closed
            if not data:
                return False
            client.sendall(b"".join(manager.escape(data)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        port = PseudoTerminalPort(sys.argv[1], 9600)
    except serial.SerialException as error:
        sys.exit("rfc2217_server: " + str(error))
    # Each client starts from the line as it was, whatever the one before set.
    settings = port.get_settings()
    with socket.create_server(("127.0.0.1", 0)) as listener:
        print("PORT", listener.getsockname()[1], flush=True)
        while True:
            client, _ = listener.accept()
            with client:
                client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                try:
                    device_there = bridge(port, client)
                except ConnectionError:
                    device_there = True
            if not device_there:
                sys.exit("rfc2217_server: " + sys.argv[1] + " is gone")
            port.apply_settings(settings)


if __name__ == "__main__":
    main()
