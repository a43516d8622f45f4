// Port names on Windows: "COMn" is opened as \\.\COMn, which names COM10 and up as well
// as COM1 to COM9; any other name is given to the system as it is.
#include "platform/serial/port_name.h"

std::optional<std::string> ResolvePortName(std::string_view name)
{
    if (NamesNoDevice(name))
        return std::nullopt;
    if (ComPortNumber(name))
        return "\\\\.\\" + std::string(name);
    return std::string(name);
}
