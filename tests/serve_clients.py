#!/usr/bin/python3
"""Clients of lort serve for its tests: PyVISA (through pyvisa-py) and PyMeasure on the SCPI
listener, and plain sockets from an address outside the default --allow. Each mode prints what
it found wrong and exits 1 if anything was.

    serve_clients.py commands SCPI_PORT     every SCPI command of the list, and its errors
    serve_clients.py pymeasure SCPI_PORT    the shipped PyMeasure class reads the voltage
    serve_clients.py uncontrolled SCPI_PORT changing commands refused without --control
    serve_clients.py outside SCPI_PORT FRAMES_PORT   a client at 127.0.0.2
    serve_clients.py abuse SCPI_PORT FRAMES_PORT     crowds, junk and a client that never reads
    serve_clients.py leave_ramp SCPI_PORT            a ramp started, and the client gone
    serve_clients.py loop SCPI_PORT SECONDS          MEAS:VOLT? again and again, each answer
"""

import math
import socket
import sys
import time

import pyvisa

failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: {got!r}, wanted {wanted!r}")


def open_source(port):
    manager = pyvisa.ResourceManager("@py")
    return manager.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n",
                                 write_termination="\n", timeout=3000)


def commands(port):
    src = open_source(port)
    expect("*IDN?", src.query("*IDN?").split(",")[:3], ["LORT", "HV source", "80"])
    expect("ADDR?", src.query("ADDR?"), "80")
    expect("STAT:LINK?", src.query("STAT:LINK?"), "UP")
    expect("MEAS:VOLT? with the output off", src.query("MEAS:VOLT?"), "0.000")
    src.write("OUTP ON")
    expect("STAT:ALAR? after OUTP ON", src.query("STAT:ALAR?"), "0")
    src.write("VOLT:UP")
    src.write("VOLT:UP")
    expect("MEAS:VOLT? after two steps up", src.query("MEAS:VOLT?"), "1.000")
    expect("MEAS:CURR? after two steps up", src.query("MEAS:CURR?"), "0.100")
    src.write("VOLT:DOWN")
    expect("VOLT? after a step down", src.query("VOLT?"), "0.500")
    expect("SYST:ERR? with none", src.query("SYST:ERR?"), '0,"No error"')

    # A ramp: refused above the limit and without one, then to 2 kV and *OPC? once it is over.
    src.write("VOLT 2")
    expect("VOLT 2 without a limit", src.query("SYST:ERR?"),
           '-221,"Settings conflict; VOLT:LIM first"')
    src.write("VOLT:LIM 3")
    src.write("VOLT:SLEW 10")
    expect("VOLT:LIM?", src.query("VOLT:LIM?"), "3.000")
    expect("VOLT:SLEW?", src.query("VOLT:SLEW?"), "10.000")
    src.write("VOLT 5")
    expect("VOLT 5 above the limit", src.query("SYST:ERR?"),
           '-222,"Data out of range; above VOLT:LIM"')
    src.write("VOLT 2")
    expect("*OPC? after VOLT 2", src.query("*OPC?"), "1")
    expect("VOLT? after the ramp", src.query("VOLT?"), "2.000")
    expect("SYST:ERR? after the ramp", src.query("SYST:ERR?"), '0,"No error"')

    # Errors, oldest first, and a query without a value answered NAN.
    expect("an undefined query", src.query("FOO?"), "NAN")
    src.write("ADDR 300")
    src.write("OUTP MAYBE")
    expect("the first error", src.query("SYST:ERR?"), '-113,"Undefined header"')
    expect("the second error", src.query("SYST:ERR?"),
           '-222,"Data out of range; addresses are 1..247"')
    expect("the third error", src.query("SYST:ERR?"), '-108,"Parameter not allowed; ON or OFF"')
    src.write("X" * 300)
    expect("an overlong line", src.query("SYST:ERR?"),
           '-100,"Command error; line longer than 256 bytes"')

    # Nobody at 81: the link is lost, and a measurement is NAN with the reason queued.
    src.write("ADDR 81")
    expect("STAT:LINK? at 81", src.query("STAT:LINK?"), "LOST")
    expect("MEAS:VOLT? at 81", src.query("MEAS:VOLT?"), "NAN")
    expect("the reason", src.query("SYST:ERR?"), '300,"Link lost; no good reply"')
    src.write("ADDR 80")
    src.write("*RST")
    expect("VOLT:LIM? after *RST", src.query("VOLT:LIM?"), "NAN")
    src.write("*CLS")
    src.write("OUTP OFF")
    expect("MEAS:VOLT? after OUTP OFF", src.query("MEAS:VOLT?"), "0.000")
    expect("SYST:ERR? at the end", src.query("SYST:ERR?"), '0,"No error"')


def with_pymeasure(port):
    from pymeasure.adapters import VISAAdapter
    from lort_pymeasure import LortSource
    adapter = VISAAdapter(f"TCPIP::127.0.0.1::{port}::SOCKET", visa_library="@py",
                          read_termination="\n", write_termination="\n")
    source = LortSource(adapter)
    expect("PyMeasure: the address", source.address, 80)
    source.output_on()
    source.step_up()
    expect("PyMeasure: the voltage", source.voltage, 0.5)
    expect("PyMeasure: the current", source.current, 0.05)
    expect("PyMeasure: the link", source.link, "UP")
    expect("PyMeasure: the error queue", source.error, (0, "No error"))
    source.output_off()


def uncontrolled(port):
    src = open_source(port)
    for command in ("OUTP ON", "VOLT:UP", "VOLT:DOWN", "VOLT 1"):
        src.write(command)
        expect(command + " without --control", src.query("SYST:ERR?"),
               '-203,"Command protected; lort serve runs without --control"')
    expect("a query without --control", src.query("MEAS:VOLT?"), "0.000")


readers = {}


def line_from(sock):
    """The next line the server sent on the socket, with its end."""
    if sock not in readers:
        readers[sock] = sock.makefile("rb")
    return readers[sock].readline().decode()


def outside(scpi_port, frames_port):
    # A frames client from outside --allow is closed at once, before any request.
    frames = socket.create_connection(("127.0.0.1", frames_port), source_address=("127.0.0.2", 0))
    frames.settimeout(3)
    expect("frames from 127.0.0.2", frames.recv(8), b"")
    scpi = socket.create_connection(("127.0.0.1", scpi_port), source_address=("127.0.0.2", 0))
    scpi.settimeout(3)
    scpi.sendall(b"OUTP ON\nSYST:ERR?\nMEAS:VOLT?\n")
    expect("OUTP ON from 127.0.0.2", line_from(scpi),
           '-203,"Command protected; this client is outside --allow"\n')
    expect("a query from 127.0.0.2", line_from(scpi), "0.000\n")


def abuse(scpi_port, frames_port):
    # Many more clients than the 64 a listener takes: the rest are closed at once, and once
    # they go a new client is served.
    crowd = [socket.create_connection(("127.0.0.1", scpi_port)) for _ in range(100)]
    time.sleep(0.5)
    turned_away = 0
    for client in crowd:
        client.setblocking(False)
        try:
            if client.recv(1) == b"":
                turned_away += 1
        except BlockingIOError:
            pass
    expect("clients turned away of 100", turned_away, 36)
    for client in crowd:
        client.close()
    time.sleep(0.2)
    # Binary junk with no line end, then one: refused whole as an overlong line.
    junk = socket.create_connection(("127.0.0.1", scpi_port))
    junk.settimeout(3)
    junk.sendall(bytes(range(256)).replace(b"\n", b"") * 40 + b"\nSYST:ERR?\n*IDN?\n")
    expect("junk: the error", line_from(junk), '-100,"Command error; line longer than 256 bytes"\n')
    expect("junk: then *IDN?", line_from(junk).split(",")[0], "LORT")
    # A client that sends and never reads: the server goes on with the others.
    deaf = socket.create_connection(("127.0.0.1", scpi_port))
    deaf.sendall(b"*IDN?\n" * 20000)
    # Frames with wrong checksums reach nobody and get no reply; a right one after them does.
    frames = socket.create_connection(("127.0.0.1", frames_port))
    frames.settimeout(1)
    frames.sendall(bytes([0x50, 0x64, 0x00, 0x00, 0x50, 0x68, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF]))
    frames.sendall(bytes([0x50, 0x6B, 0x00, 0x52]))
    reply = b""
    while len(reply) < 8:
        chunk = frames.recv(8 - len(reply))
        if not chunk:
            break
        reply += chunk
    expect("a right frame after junk", reply[:2], bytes([0x50, 0x6B]))
    src = open_source(scpi_port)
    expect("a new client after it all", src.query("*IDN?").split(",")[0], "LORT")
    deaf.close()


def leave_ramp(port):
    # A slow ramp, and the client gone in its middle.
    src = open_source(port)
    src.write("OUTP ON")
    src.write("VOLT:LIM 6")
    src.write("VOLT:SLEW 1")
    src.write("VOLT 5")
    time.sleep(1.2)
    expect("the ramp under way", src.query("SYST:ERR?"), '0,"No error"')
    src.close()


def loop(port, seconds):
    src = open_source(port)
    end = time.monotonic() + float(seconds)
    while time.monotonic() < end:
        answer = src.query("MEAS:VOLT?")
        if math.isnan(float(answer)):
            failures.append("MEAS:VOLT? gave NAN")
        else:
            print(answer)


modes = {"commands": commands, "pymeasure": with_pymeasure, "uncontrolled": uncontrolled,
         "outside": outside, "abuse": abuse, "leave_ramp": leave_ramp, "loop": loop}
modes[sys.argv[1]](*sys.argv[2:])
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
