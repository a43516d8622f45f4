// Why a port did not open, or how one that opened was lost, in the operator's words: the line
// under the warning box's first, which lort writes too. The device is named as the system
// names it, the server as the operator gave it; the reason is the operator's where the operator
// can act on it, else the system's own.
#pragma once

#include "platform/serial/device_access.h"
#include "serial/open_failure.h"
#include "serial/port_loss.h"

#include <string>
#include <string_view>

// "«/dev/ttyUSB0»: нет такого устройства"; the reason alone where the name names no device.
std::string RefusalLine(const OpenFailure& failure);

// "«/dev/pts/3»: устройство отключено": how the port at `device` (PortDevice) was lost.
std::string LossLine(std::string_view device, const PortLoss& loss);

// Why the system refused a device to its user, and what would open it where something would.
std::string AccessDeniedReason(const AccessFacts& facts);

// A device's name as the box shows it: in quotes, so that a name that ends in a colon or a
// space reads right, and shortened in its middle with "…" where it is too long for the box.
std::string ShownDeviceName(std::string_view device);
