// How a port name becomes the name of the device that the system opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The device the port list's text names on this system; nothing for a text that can name no
// device (empty, ".", "..", or with a NUL). On POSIX, "COM1" to "COM9999" (any case) are
// /dev/ttyS0 onwards, an absolute path is used as it is, and any other name, with a slash or
// without, is a device under /dev ("ttyUSB0", "pts/3", "serial/by-id/...").
std::optional<std::string> ResolvePortName(std::string_view name);
