#include "serial/telnet_options.h"

namespace telnet
{

namespace
{

// What this side performs: an 8-bit clean line, no go-ahead, and the port control. An echo
// would come back as a reply, so neither side echoes.
bool WeDo(std::uint8_t option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPortOption;
}

// A server may offer its own side of the port control too, as some do; it changes nothing.
bool TheyMay(std::uint8_t option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPortOption;
}

} // namespace

void ClientOptions::Begin(std::vector<std::uint8_t>& out)
{
    // What the server's own negotiation has settled already is not asked again.
    for (const std::uint8_t option : {Binary, SuppressGoAhead, ComPortOption}) {
        if (ours[option] != State::No)
            continue;
        ours[option] = State::Asked;
        AppendCommand(out, Will, option);
    }
    for (const std::uint8_t option : {Binary, SuppressGoAhead}) {
        if (theirs[option] != State::No)
            continue;
        theirs[option] = State::Asked;
        AppendCommand(out, Do, option);
    }
}

void ClientOptions::Answer(const Event& event, std::vector<std::uint8_t>& out)
{
    const bool enable = event.verb == Will || event.verb == Do;
    const bool aboutUs = event.verb == Do || event.verb == Dont;
    State& state = aboutUs ? ours[event.option] : theirs[event.option];
    const bool wanted = aboutUs ? WeDo(event.option) : TheyMay(event.option);
    const std::uint8_t yes = aboutUs ? Will : Do;
    const std::uint8_t no = aboutUs ? Wont : Dont;

    if (enable) {
        if (state == State::Yes)
            return;
        if (state == State::No) {
            AppendCommand(out, wanted ? yes : no, event.option);
            if (!wanted)
                return;
        }
        state = State::Yes;
        return;
    }
    if (aboutUs && event.option == ComPortOption)
        portControlRefused = true;
    if (state == State::Yes)
        AppendCommand(out, no, event.option);
    state = State::No;
}

} // namespace telnet
