// The port-name rules that are the same on every system.
#include "platform/serial/port_name.h"

#include <algorithm>
#include <cctype>

namespace
{

constexpr std::size_t MaxComDigits = 4;

} // namespace

std::optional<unsigned> ComPortNumber(std::string_view name)
{
    // At least four characters means `digits` is never empty, so front() below is valid; at most
    // four digits means the number cannot overflow.
    if (name.size() < 4 || name.size() > 3 + MaxComDigits)
        return std::nullopt;
    const std::string_view prefix = name.substr(0, 3);
    const bool isCom = std::equal(prefix.begin(), prefix.end(), "COM", [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
    const std::string_view digits = name.substr(3);
    const bool allDigits =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Refusing a leading zero also rules out "COM0", so the result is at least 1 and a caller may
    // subtract 1 from it.
    if (!isCom || !allDigits || digits.front() == '0')
        return std::nullopt;
    unsigned number = 0;
    for (char c : digits)
        number = number * 10 + static_cast<unsigned>(c - '0');
    return number;
}

bool NamesNoDevice(std::string_view name)
{
    // A NUL inside the name would end the path early once it is passed as a C string.
    return name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos;
}
