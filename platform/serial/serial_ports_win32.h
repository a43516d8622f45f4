// How the serial ports present are found on Windows: from the system's list of serial
// devices, HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, whose values name a port each.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

// The ports that the values under `key` name, leaving out COM1 to COM9, which the port list
// offers already, by number.
std::vector<std::string> SerialPortsListedIn(HKEY key);
