// The serial layer's own errors, on either system, for terminals that are refused as a line
// because people or the system use them: each says which kind of terminal the name reached.
// Windows leaves codes with bit 29 set to programs and never gives one itself; the POSIX
// layer's codes for errno values stay below 0x20010000.
#pragma once

#include "platform/serial/serial_layer.h"

// The system's console: /dev/console, or a line the kernel writes its console to.
constexpr DWORD ERROR_SYSTEM_CONSOLE = 0x20010001;
// A terminal a person works at: a session's controlling terminal, /dev/tty, a Windows console.
constexpr DWORD ERROR_USER_TERMINAL = 0x20010002;
// One of Linux's virtual consoles, /dev/tty0 to /dev/tty63.
constexpr DWORD ERROR_VIRTUAL_CONSOLE = 0x20010003;
