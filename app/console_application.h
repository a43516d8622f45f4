// The console from start to end: what the entry point runs.
#pragma once

#include <string>
#include <vector>

// Takes the command line without the program's name, in UTF-8; returns the process's exit
// code: 0, or 64 for a command line it refuses, as sysexits.h has EX_USAGE.
int RunConsoleApplication(const std::vector<std::string>& arguments);
