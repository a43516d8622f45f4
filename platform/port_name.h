// How the serial layer turns a port name into a device path on this system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "COM1" to "COM9999" (any case) name /dev/ttyS0 onwards, as the first serial ports; an
// absolute path is used as it is; any other name, with a slash or without, is a device under
// /dev ("ttyUSB0", "pts/3", "serial/by-id/...").
// Returns nothing for a name that can name no device: empty, "." or "..", or with a NUL.
std::optional<std::string> ResolvePortName(std::string_view name);

// Where the "COMn" devices are: "/dev/ttyS" unless a test puts its pseudo-terminals there.
void SetComPortPrefix(std::string prefix);
