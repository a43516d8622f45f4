#!/usr/bin/python3
"""Clients of lort serve for its tests: PyVISA (through pyvisa-py) and PyMeasure on the SCPI
listener, and plain sockets from an address outside the default --allow. Each mode prints what
it found wrong and exits 1 if anything was.

    serve_clients.py commands SCPI_PORT     every SCPI command of the list, and its errors
    serve_clients.py pymeasure SCPI_PORT    the shipped PyMeasure class reads the voltage
    serve_clients.py uncontrolled SCPI_PORT changing commands refused without --control
    serve_clients.py outside SCPI_PORT FRAMES_PORT   a client at 127.0.0.2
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


def line_from(sock):
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = sock.recv(100)
        if not chunk:
            break
        answer += chunk
    return answer.decode()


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
         "outside": outside, "loop": loop}
modes[sys.argv[1]](*sys.argv[2:])
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
