#include "sysutils/sysutils.h"

#include <charconv>

int StrToInt(std::string_view text)
{
    // from_chars takes a leading minus but no plus; a plus is allowed once, before digits only.
    std::string_view number = text;
    if (number.starts_with('+') && !number.substr(1).starts_with('-'))
        number.remove_prefix(1);
    int value = 0;
    const char* last = number.data() + number.size();
    auto [end, error] = std::from_chars(number.data(), last, value);
    if (number.empty() || error != std::errc() || end != last)
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}
