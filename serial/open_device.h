// Opening the device that a port name names, as the port channel does, and why an open failed.
#pragma once

#include "platform/serial/serial_layer.h"

#include <string_view>

struct OpenedDevice {
    HANDLE handle; // INVALID_HANDLE_VALUE when it did not open
    DWORD error;   // why, then
};

// Opens the device for reading and writing, held against every other program, only if it is
// a communications device. Nothing is written to it and none of its settings is changed.
OpenedDevice OpenDevice(std::string_view portName);
