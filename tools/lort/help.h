// lort's help: the program's, and each command's.
#pragma once

#include <string>

std::string ProgramHelp();
// The help of the command of that name ("check", "scan" ...).
std::string CommandHelp(const std::string& command);
