// Why a port did not open, as the warning box tells the operator under its first line.
#pragma once

#include "platform/serial_layer.h"

#include <string>
#include <string_view>

// The device tried and the reason for `error`, the error of the failed open, in the
// operator's words where the operator can act on it, else in the system's.
std::string OpenFailureLine(std::string_view portName, DWORD error);
