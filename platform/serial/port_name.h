// How a port name becomes the name of the device that the system opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The device the port list's text names on this system; nothing for a text that can name no
// device. On POSIX, "COM1" to "COM9999" (any case) are /dev/ttyS0 onwards, an absolute path
// is used as it is, and any other name, with a slash or without, is a device under /dev
// ("ttyUSB0", "pts/3", "serial/by-id/..."). On Windows, "COMn" is \\.\COMn and any other
// name is used as it is.
std::optional<std::string> ResolvePortName(std::string_view name);

// The number n of "COMn" (any case, 1 to 9999, no leading zero), when the name is one.
std::optional<unsigned> ComPortNumber(std::string_view name);

// Whether a text can name no device at all: empty, "." or "..", or with a NUL.
bool NamesNoDevice(std::string_view name);
