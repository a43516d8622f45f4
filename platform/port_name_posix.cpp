#include "platform/port_name_posix.h"

#include "platform/port_name.h"

#include <algorithm>
#include <cctype>

namespace
{

constexpr std::size_t MaxComDigits = 4;

std::string comPortPrefix = "/dev/ttyS";

// The number n of "COMn", when the name is one; leading zeros are not a COM name.
std::optional<unsigned> ComNumber(std::string_view name)
{
    if (name.size() < 4 || name.size() > 3 + MaxComDigits)
        return std::nullopt;
    const std::string_view prefix = name.substr(0, 3);
    const bool isCom = std::equal(prefix.begin(), prefix.end(), "COM", [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
    const std::string_view digits = name.substr(3);
    const bool allDigits =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!isCom || !allDigits || digits.front() == '0')
        return std::nullopt;
    unsigned number = 0;
    for (char c : digits)
        number = number * 10 + static_cast<unsigned>(c - '0');
    return number;
}

} // namespace

std::optional<std::string> ResolvePortName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (auto number = ComNumber(name))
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
