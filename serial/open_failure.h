// Why a port did not open, as the warning box tells the operator under its first line.
#pragma once

#include "platform/serial/device_access.h"
#include "platform/serial/serial_layer.h"
#include "serial/network_line.h"
#include "serial/port_loss.h"

#include <string>
#include <string_view>

// The device tried and the reason for `error`, the error of the failed open, in the
// operator's words where the operator can act on it, else in the system's.
std::string OpenFailureLine(std::string_view portName, DWORD error);

// Why the system refused a device to its user, and what would open it where something would.
std::string AccessDeniedReason(const AccessFacts& facts);

// Why a network line did not open, after the name as the operator gave it.
std::string NetworkFailureLine(std::string_view portName, const NetworkOpenError& error);

// How the port of that name was lost, after the device or the server as the operator gave it.
std::string PortLossLine(std::string_view portName, const PortLoss& loss);

// The reason for a name that names neither a device nor a server.
std::string InvalidNameLine();

// A device's name as the box shows it: in quotes, so that a name that ends in a colon or a
// space reads right, and shortened in its middle with "…" where it is too long for the box.
std::string ShownDeviceName(std::string_view device);
