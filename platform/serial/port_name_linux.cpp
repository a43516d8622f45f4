#include "platform/serial/port_name_linux.h"

#include "platform/serial/port_name.h"

namespace
{

std::string comPortPrefix = "/dev/ttyS";

} // namespace

std::optional<std::string> ResolvePortName(std::string_view name)
{
    if (NamesNoDevice(name))
        return std::nullopt;
    if (auto number = ComPortNumber(name))
        return comPortPrefix + std::to_string(*number - 1);
    if (name.front() == '/')
        return std::string(name);
    // A relative name, with a slash ("pts/3", "serial/by-id/...") or without, is a device:
    // the working directory means nothing to a program started from a menu.
    return "/dev/" + std::string(name);
}

void SetComPortPrefix(std::string prefix)
{
    comPortPrefix = std::move(prefix);
}
