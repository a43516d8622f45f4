// Any text as a port name gives a device path or a refusal, and the warning box shows it
// whole or shortened to its ends, never cut inside a character; nothing is ever opened.
#include "platform/serial/port_name.h"
#include "words/refusal_reasons.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace
{

constexpr std::size_t LongestShownName = 64;

std::size_t Characters(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void CheckShownName(std::string_view device)
{
    const std::string shown = ShownDeviceName(device);
    if (!shown.starts_with("«") || !shown.ends_with("»"))
        std::abort();
    const std::string_view inside =
        std::string_view(shown).substr(2, shown.size() - 4); // « and » are two bytes each
    const std::size_t characters = Characters(device);
    if (characters <= LongestShownName
            ? inside != device
            : Characters(inside) != LongestShownName ||
                  !device.starts_with(inside.substr(0, inside.find("…"))))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    CheckShownName(name);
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
