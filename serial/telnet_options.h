// A Telnet client's side of option negotiation on a binary serial line (RFC 1143's rules, in
// short): binary both ways, no go-ahead, no echo, and the COM-PORT-OPTION of RFC 2217 from
// this side. Each request is answered once, so that two peers never loop.
#pragma once

#include "serial/telnet.h"

#include <array>
#include <cstdint>
#include <vector>

namespace telnet
{

class ClientOptions
{
  public:
    // The client's own requests, once the server has begun: those of its options that the
    // server's negotiation has not settled yet.
    void Begin(std::vector<std::uint8_t>& out);
    // Answers the server's WILL, WONT, DO or DONT, appending any reply to `out`.
    void Answer(const Event& event, std::vector<std::uint8_t>& out);

    // Whether the server took the client's COM-PORT-OPTION, and whether it refused it.
    bool PortControlAccepted() const { return ours[ComPortOption] == State::Yes; }
    bool PortControlRefused() const { return portControlRefused; }

  private:
    enum class State : std::uint8_t { No, Yes, Asked };
    std::array<State, 256> ours{};   // options this side performs
    std::array<State, 256> theirs{}; // options the server performs
    bool portControlRefused = false;
};

} // namespace telnet
