// The ports the console's port list offers, which the command-line program lists too.
#pragma once

#include <string>
#include <vector>

// "COM1" to "COM9", then the serial ports present on the machine that those do not name.
std::vector<std::string> OfferedPorts();
