#include "serial/telnet.h"

namespace telnet
{

namespace
{

// Longer subnegotiations are kept only to this length: no answer a line waits for is longer,
// and a server that never ends one cannot make the client hold without bound.
constexpr std::size_t LongestValue = 256;

bool IsNegotiation(std::uint8_t verb)
{
    return verb == Will || verb == Wont || verb == Do || verb == Dont;
}

} // namespace

void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data)
{
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == Iac)
            out.push_back(Iac);
    }
}

void AppendCommand(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option)
{
    out.insert(out.end(), {Iac, verb, option});
}

void AppendSubnegotiation(std::vector<std::uint8_t>& out, std::uint8_t option, std::uint8_t command,
                          std::span<const std::uint8_t> value)
{
    out.insert(out.end(), {Iac, Sb, option});
    AppendEscaped(out, std::span<const std::uint8_t>(&command, 1));
    AppendEscaped(out, value);
    out.insert(out.end(), {Iac, Se});
}

void Reader::Take(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                  std::vector<Event>& events)
{
    for (const std::uint8_t byte : received) {
        switch (state) {
        case State::Data:
            if (byte == Iac)
                state = State::Command;
            else
                data.push_back(byte);
            break;
        case State::Command:
            if (byte == Iac) {
                data.push_back(byte);
                state = State::Data;
            } else if (IsNegotiation(byte)) {
                verb = byte;
                state = State::Option;
            } else if (byte == Sb) {
                pending = Event{Sb, 0, {}, 0};
                verb = Sb;
                state = State::Option;
            } else {
                // NOP, Go-Ahead and the other commands without an option mean nothing to a
                // binary line.
                state = State::Data;
            }
            break;
        case State::Option:
            if (verb == Sb) {
                pending.option = byte;
                state = State::Subnegotiation;
            } else {
                events.push_back(Event{verb, byte, {}, data.size()});
                state = State::Data;
            }
            break;
        case State::Subnegotiation:
            if (byte == Iac)
                state = State::SubnegotiationCommand;
            else if (pending.value.size() < LongestValue)
                pending.value.push_back(byte);
            break;
        case State::SubnegotiationCommand:
            if (byte == Iac) {
                if (pending.value.size() < LongestValue)
                    pending.value.push_back(byte);
                state = State::Subnegotiation;
            } else {
                // IAC SE ends it; any other command ends it too, and is taken as that command.
                pending.at = data.size();
                events.push_back(std::move(pending));
                pending = Event{};
                state = State::Data;
                if (byte != Se) {
                    const std::uint8_t command[] = {Iac, byte};
                    Take(command, data, events);
                }
            }
            break;
        }
    }
}

} // namespace telnet
