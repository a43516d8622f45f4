"""The laboratory high-voltage source for PyMeasure, through the SCPI listener of lort serve.

    from pymeasure.adapters import VISAAdapter
    from lort_pymeasure import LortSource

    adapter = VISAAdapter("TCPIP::127.0.0.1::5025::SOCKET", visa_library="@py",
                          read_termination="\\n", write_termination="\\n")
    source = LortSource(adapter)
    source.voltage          # kV, from a fresh link check

Commands that change the source (output, steps, ramps) need lort serve --control, and a
client on a network that --allow names; otherwise SYST:ERR? says why they were refused.
"""

from pymeasure.instruments import Instrument
from pymeasure.instruments.validators import strict_range


class LortSource(Instrument):
    """The source at one bus address, as lort serve reaches it."""

    voltage = Instrument.measurement(
        "MEAS:VOLT?", "The output voltage in kV, from a fresh link check (nan without a link).")
    current = Instrument.measurement(
        "MEAS:CURR?", "The output current in mA, from a fresh link check (nan without a link).")
    link = Instrument.measurement("STAT:LINK?", "The link: UP, LOST or CLOSED.")
    alarm = Instrument.measurement(
        "STAT:ALAR?", "Whether the last switching on raised the alarm (1) or not (0).", cast=int)
    last_voltage = Instrument.measurement("VOLT?", "The last voltage read, in kV.")
    address = Instrument.control(
        "ADDR?", "ADDR %d", "The bus address this client speaks to, 1 to 247.",
        validator=strict_range, values=[1, 247], cast=int)
    voltage_limit = Instrument.control(
        "VOLT:LIM?", "VOLT:LIM %g", "The limit a ramp never passes, in kV.")
    slew_rate = Instrument.control(
        "VOLT:SLEW?", "VOLT:SLEW %g", "The pace of a ramp, in kV a second.")

    def __init__(self, adapter, name="Laboratory high-voltage source", **kwargs):
        super().__init__(adapter, name, **kwargs)

    def output_on(self):
        """Switch the output on (start); alarm then tells whether it was refused."""
        self.write("OUTP ON")

    def output_off(self):
        """Switch the output off (stop)."""
        self.write("OUTP OFF")

    def step_up(self):
        """Raise the set point by the source's own step."""
        self.write("VOLT:UP")

    def step_down(self):
        """Lower the set point by the source's own step."""
        self.write("VOLT:DOWN")

    def ramp_to(self, kilovolts):
        """Start a ramp to `kilovolts` at slew_rate, never above voltage_limit."""
        self.write("VOLT %g" % kilovolts)

    def wait_for_ramp(self):
        """Wait until the ramp has ended; error then says why where it fell short."""
        return self.ask("*OPC?")

    @property
    def error(self):
        """The oldest error in the queue, as (code, text); (0, "No error") when empty."""
        code, text = self.ask("SYST:ERR?").split(",", 1)
        return int(code), text.strip('"')
