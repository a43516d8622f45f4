// The POSIX side of port names, for tests and tools that put their own devices in place.
#pragma once

#include <string>

// Where the "COMn" devices are: "/dev/ttyS" unless a test puts its pseudo-terminals there.
void SetComPortPrefix(std::string prefix);
