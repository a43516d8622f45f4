// The serial ports present on this machine, for the port list to offer.
#pragma once

#include <string>
#include <vector>

// The serial devices present that "COM1" to "COM9" do not already name, by the short names
// the port list takes (e.g. "ttyUSB0"), in a stable order: by kind, then by number.
std::vector<std::string> PresentSerialPorts();
