/*
 * Tests a port by really opening it.
 */
#include "serial/port_probe.h"

#include "serial/open_device.h"

std::optional<OpenFailure> PortRefusal(std::string_view portName)
{
    const OpenedDevice opened = OpenDevice(portName);
    if (opened.handle == INVALID_HANDLE_VALUE)
        return DeviceOpenFailure(portName, opened.error);
    // Opened exclusively: until this close, other opens fail.
    CloseHandle(opened.handle);
    return std::nullopt;
}
