// Any text as a port name gives a device path or a refusal; nothing is ever opened.
#include "platform/port_name.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const auto path = ResolvePortName(name);
    if (!path)
        return 0;
    const bool plainName = name.find('/') == std::string_view::npos;
    if (path->empty() || path->find('\0') != std::string::npos ||
        (plainName && !path->starts_with("/dev/")) || (!plainName && *path != name))
        std::abort();
    return 0;
}
