// How the serial ports present are found on POSIX: from the kernel's list of terminal
// devices in sysfs.
#pragma once

#include <string>
#include <vector>

// The terminals listed in `ttyClass` (as /sys/class/tty) that have a device behind them,
// leaving out ttyS0 to ttyS8, which "COM1" to "COM9" name: USB adapters, modems on USB,
// on-chip UARTs, and the standard UARTs from ttyS9 on that are there. Virtual consoles,
// /dev/tty, /dev/console, /dev/ptmx and pseudo-terminals have no device there.
std::vector<std::string> SerialPortsListedIn(const std::string& ttyClass);

// Where PresentSerialPorts looks: /sys/class/tty unless a test gives a folder of its own.
void SetTtyClassFolder(std::string folder);
