// The signals that stop a scan or a watch after the exchange under way, and the exit status and
// name each gives, the same on both systems; system_posix.cpp and system_win32.cpp catch them.
#pragma once

#include "tools/lort/report.h"

#include <string_view>

// On Windows, the console's Ctrl+C is Interrupt, its Ctrl+Break is Break (Windows' SIGBREAK),
// and its window closing is HangUp, as a terminal's closing sends SIGHUP on Linux.
enum class StopSignal { HangUp, Interrupt, Terminate, Break };

// 128 and the signal's number, as a shell gives for a program that a signal ended: 129 SIGHUP,
// 130 SIGINT, 143 SIGTERM, 149 SIGBREAK.
ExitStatus ExitFor(StopSignal signal);

// As a message names it: "Ctrl+C", "SIGTERM".
std::string_view SignalName(StopSignal signal);
