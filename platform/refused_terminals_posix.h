// Terminals that are never a line to a source. A terminal someone works at, or the system's
// own, must not be switched to the line settings or written to, whatever name reaches it.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Whether the terminal device with that device number is refused: /dev/tty (whoever opens it
// gets their own controlling terminal), the system console, the pseudo-terminal multiplexer,
// a virtual console, or the controlling terminal of any process that `procRoot` lists.
bool IsRefusedTerminal(dev_t device, const std::string& procRoot = "/proc");

// The controlling terminal that a line of /proc/<pid>/stat names, or 0 for none.
dev_t ControllingTerminalOf(std::string_view statLine);
