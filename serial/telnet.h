// Telnet's framing of a byte stream (RFC 854, 855): what a network line sends as commands and
// subnegotiations, and a reader that parts what comes back into data and those.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace telnet
{

constexpr std::uint8_t Iac = 255;
constexpr std::uint8_t Dont = 254;
constexpr std::uint8_t Do = 253;
constexpr std::uint8_t Wont = 252;
constexpr std::uint8_t Will = 251;
constexpr std::uint8_t Sb = 250;
constexpr std::uint8_t Se = 240;

constexpr std::uint8_t Binary = 0;
constexpr std::uint8_t Echo = 1;
constexpr std::uint8_t SuppressGoAhead = 3;
constexpr std::uint8_t ComPortOption = 44;

// Data as Telnet carries it: a byte 0xFF is sent twice.
void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);
// IAC verb option.
void AppendCommand(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option);
// IAC SB option command value IAC SE, the value escaped.
void AppendSubnegotiation(std::vector<std::uint8_t>& out, std::uint8_t option, std::uint8_t command,
                          std::span<const std::uint8_t> value);

struct Event {
    std::uint8_t verb; // Will, Wont, Do, Dont, or Sb for a subnegotiation
    std::uint8_t option;
    std::vector<std::uint8_t> value; // a subnegotiation's bytes after the option, unescaped
    // Where among the data it came: the size the data had then.
    std::size_t at = 0;
};

// Parts a stream into data and events, wherever the reads that bring it split it.
class Reader
{
  public:
    // Appends the data bytes of `received` to `data` and its commands to `events`, each
    // event marked with where it came among the data; what a read ends in the middle of is
    // finished by the next.
    void Take(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
              std::vector<Event>& events);

  private:
    enum class State { Data, Command, Option, Subnegotiation, SubnegotiationCommand };
    State state = State::Data;
    std::uint8_t verb = 0;
    Event pending{};
};

} // namespace telnet
