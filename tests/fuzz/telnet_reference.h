// A second reading of a Telnet stream, written apart from the client's Reader and as plainly
// as can be: it takes the whole stream at once, so that no state is carried between reads.
// What a stream's end cuts short is left out.
#pragma once

#include "serial/telnet.h"

#include <cstdint>
#include <span>
#include <vector>

namespace telnet_reference
{

struct Reading {
    std::vector<std::uint8_t> data;
    std::vector<telnet::Event> events;
};

inline bool IsNegotiation(std::uint8_t verb)
{
    return verb >= telnet::Will && verb <= telnet::Dont;
}

inline Reading Read(std::span<const std::uint8_t> stream)
{
    constexpr std::size_t LongestValue = 256;
    Reading reading;
    std::size_t i = 0;
    const std::size_t n = stream.size();
    while (i < n) {
        if (stream[i] != telnet::Iac) {
            reading.data.push_back(stream[i++]);
            continue;
        }
        if (i + 1 >= n)
            break;
        const std::uint8_t command = stream[i + 1];
        if (command == telnet::Iac) {
            reading.data.push_back(telnet::Iac);
            i += 2;
        } else if (IsNegotiation(command)) {
            if (i + 2 >= n)
                break;
            reading.events.push_back({command, stream[i + 2], {}, reading.data.size()});
            i += 3;
        } else if (command == telnet::Sb) {
            if (i + 2 >= n)
                break;
            telnet::Event event{telnet::Sb, stream[i + 2], {}, 0};
            std::size_t j = i + 3;
            // The value runs to the first IAC that is not doubled; the command after it ends
            // the subnegotiation, and one other than SE is then read as a command of its own.
            while (j + 1 < n && !(stream[j] == telnet::Iac && stream[j + 1] != telnet::Iac)) {
                const bool doubled = stream[j] == telnet::Iac;
                if (event.value.size() < LongestValue)
                    event.value.push_back(stream[j]);
                j += doubled ? 2 : 1;
            }
            if (j + 1 >= n)
                break;
            event.at = reading.data.size();
            reading.events.push_back(event);
            i = stream[j + 1] == telnet::Se ? j + 2 : j;
        } else {
            i += 2;
        }
    }
    return reading;
}

} // namespace telnet_reference
