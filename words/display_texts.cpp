#include "words/display_texts.h"

#include "words/link_states.h"

#include <clocale>
#include <cstdio>
#include <string_view>

namespace
{

constexpr int ReadoutDecimals = 3;

} // namespace

// printf's "%.3f", with a point where the user's settings put another separator.
std::string ThreeDecimals(double value)
{
    char text[512]; // the longest double in fixed notation has 309 digits before the point
    std::snprintf(text, sizeof text, "%.*f", ReadoutDecimals, value);
    const std::string_view fixed = text;
    const std::string_view separator = std::localeconv()->decimal_point;
    const std::size_t at = fixed.find(separator);
    if (separator == "." || at == std::string_view::npos)
        return std::string(fixed);
    return std::string(fixed.substr(0, at)) + "." +
           std::string(fixed.substr(at + separator.size()));
}

std::string KilovoltsReadout(double kilovolts)
{
    return ThreeDecimals(kilovolts) + " кВ";
}

std::string MilliamperesReadout(double milliamperes)
{
    return ThreeDecimals(milliamperes) + " мА";
}

std::string StatusWord(LinkState state)
{
    return std::string(NamesOf(state).word);
}
