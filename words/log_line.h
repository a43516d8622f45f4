// A byte as the logs show it, in the console, from lort and in the virtual source's log alike.
// Written out here, with nothing to link, so that the virtual source, which needs no port
// channel, shows its bytes as the others do.
#pragma once

#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

// "0x" and upper-case hexadecimal without leading zeros: 0x0, 0xA, 0x6B, 0xFF.
inline std::string LogLine(std::uint8_t byte)
{
    char digits[2];
    const auto result = std::to_chars(digits, digits + sizeof digits, byte, 16);
    std::string line = "0x";
    for (const char* digit = digits; digit != result.ptr; ++digit)
        line.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*digit))));
    return line;
}
