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
    // An absolute path is used as it is; anything else is a device under /dev.
    const bool absolute = name.front() == '/';
    if (path->empty() || path->find('\0') != std::string::npos || (absolute && *path != name) ||
        (!absolute && !path->starts_with("/dev/")))
        std::abort();
    return 0;
}
