#include "serial/port_probe.h"

#include "serial/open_device.h"
#include "serial/open_failure.h"

std::optional<std::string> PortRefusal(std::string_view portName)
{
    const OpenedDevice opened = OpenDevice(portName);
    if (opened.handle == INVALID_HANDLE_VALUE)
        return OpenFailureLine(portName, opened.error);
    CloseHandle(opened.handle);
    return std::nullopt;
}
