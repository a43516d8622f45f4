// Terminals that are never a line to a source. A terminal someone works at, or the system's
// own, must not be switched to the line settings or written to, whatever name reaches it.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Whether the terminal device with that device number is refused: /dev/tty (whoever opens it
// gets their own controlling terminal), the system console, the pseudo-terminal multiplexer,
// a virtual console, a line the kernel writes its console to, or the controlling terminal of
// any process that `procRoot` lists.
bool IsRefusedTerminal(dev_t device, const std::string& procRoot = "/proc");

// The controlling terminal that a line of /proc/<pid>/stat names, or 0 for none.
dev_t ControllingTerminalOf(std::string_view statLine);

// The terminals that a list laid out as /proc/consoles names by device number. A console
// without a terminal (netconsole) names none.
std::vector<dev_t> KernelConsolesListedIn(const std::string& consolesFile);

// Where IsRefusedTerminal finds the kernel's consoles: /proc/consoles unless a test gives a
// list of its own.
void SetKernelConsolesFile(std::string path);
