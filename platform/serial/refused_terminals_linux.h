// Terminals that are never a line to a source. A terminal someone works at, or the system's
// own, must not be switched to the line settings or written to, whatever name reaches it.
#pragma once

#include "platform/serial/serial_layer.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Why the terminal device with that device number is refused, as the error an open of it
// gives, or 0 where it may be a line: ERROR_SYSTEM_CONSOLE for the system console and a line
// the kernel writes its console to, ERROR_VIRTUAL_CONSOLE for a virtual console,
// ERROR_USER_TERMINAL for /dev/tty (whoever opens it gets their own controlling terminal) and
// the controlling terminal of any process that `procRoot` lists, ERROR_BAD_DEVICE for the
// pseudo-terminal multiplexer.
DWORD TerminalRefusal(dev_t device, const std::string& procRoot = "/proc");

// The same judgement without the processes: by device number and the kernel's consoles.
DWORD DeviceRefusal(dev_t device);

// The controlling terminal that a line of /proc/<pid>/stat names, or 0 for none.
dev_t ControllingTerminalOf(std::string_view statLine);

// The terminals that a list laid out as /proc/consoles names by device number. A console
// without a terminal (netconsole) names none.
std::vector<dev_t> KernelConsolesListedIn(const std::string& consolesFile);

// Where TerminalRefusal finds the kernel's consoles: /proc/consoles unless a test gives a
// list of its own.
void SetKernelConsolesFile(std::string path);
