// A network line through a serial server that speaks RFC 2217: Telnet, whose COM-PORT-OPTION
// sets the server's line as the port channel sets a local one and purges it before each
// request. Whether a request reached the server is its answer to the purge that went just
// before it.
#pragma once

#include "serial/network_line.h"
#include "serial/telnet.h"
#include "serial/telnet_options.h"

#include <set>

class Rfc2217Line final : public NetworkLine
{
  public:
    Rfc2217Line(sockets::Socket socket, const NetworkName& name) : NetworkLine(socket, name) {}

  private:
    // Waits for the server's Telnet, then sets its line.
    std::optional<NetworkOpenError> Start(Clock::time_point deadline) override;
    void FrameRequest(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) override;
    bool RequestReachedServer() const override { return !purge; }
    bool SpeaksTelnetUnasked() const override { return false; }
    // Answers the server's Telnet, keeps the data.
    void Take(std::span<const std::uint8_t> received) override;

    std::optional<NetworkOpenError> AwaitTelnet(Clock::time_point deadline);
    std::optional<NetworkOpenError> SetLine(Clock::time_point deadline);
    void TakeAnswer(const telnet::Event& event);

    // What came first from the server: Telnet, or data, which no RFC 2217 server begins with.
    enum class Heard { Nothing, Telnet, Data } heard = Heard::Nothing;
    telnet::Reader reader;
    telnet::ClientOptions options;
    // Port-control commands sent and not yet acknowledged, by the code of their answer.
    std::multiset<std::uint8_t> awaited;
    // When the purge that the server has not acknowledged yet was sent: whatever comes before
    // its acknowledgement left the line before the purge, and is dropped. A press's purge is
    // answered within the press, or the line is let go, so there is one at most.
    std::optional<Clock::time_point> purge;
};
