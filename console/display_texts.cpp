/*
 * Turns log bytes, read-out values and link states into the window's texts, through functions that
 * keep no state between calls.
 */
#include "console/display_texts.h"

#include <cctype>
#include <charconv>

namespace
{

constexpr int ReadoutDecimals = 3;

// std::to_chars never looks at the locale, so the separator is a point even where the
// user's settings use a decimal comma.
std::string FixedThreeDecimals(double value)
{
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, ReadoutDecimals);
    // to_chars writes no terminating null, so the end pointer it returns marks where the text
    // stops.
    return std::string(text, result.ptr);
}

} // namespace

std::string LogLine(std::uint8_t byte)
{
    // Two digits hold the largest byte, FF; no leading zero is added, so 10 gives 0xA.
    char digits[2];
    const auto result = std::to_chars(digits, digits + sizeof digits, byte, 16);
    std::string line = "0x";
    for (const char* digit = digits; digit != result.ptr; ++digit)
        line.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*digit))));
    return line;
}

std::string KilovoltsReadout(double kilovolts)
{
    return FixedThreeDecimals(kilovolts) + " кВ";
}

std::string MilliamperesReadout(double milliamperes)
{
    return FixedThreeDecimals(milliamperes) + " мА";
}

std::string StatusWord(LinkState state)
{
    switch (state) {
    case LinkState::LinkUp:
        return "в сети";
    case LinkState::LinkAlarm:
        return "авария";
    // Leaves the switch for the final return, which also serves a value outside the enumerators.
    case LinkState::LinkLost:
        break;
    }
    return "нет связи";
}
