// The box that tells the operator a port cannot be opened, or was lost, shown by the window
// framework.
#pragma once

#include "serial/open_failure.h"
#include "serial/port_loss.h"

#include <string_view>

// The port did not open, for the reason the open gave.
void ShowPortWarningBox(const OpenFailure& failure);
// The port at `device` (PortDevice) was lost, as an exchange found.
void ShowPortWarningBox(std::string_view device, const PortLoss& loss);
