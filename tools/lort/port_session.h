// Opening the port for lort as the console opens it.
#pragma once

#include <string>

// Opens the port as the console does, held for this program alone, with the console's
// refusals. Where it does not open, the console's warning, its two lines joined in one, goes
// to standard error, and false comes back.
bool OpenPortOrSay(const std::string& port);
