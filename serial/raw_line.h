// A network line of raw TCP: the source's bytes as they are, to a server that has set the line
// itself. Whether a request reached the server is the system's acknowledgement of its bytes.
#pragma once

#include "serial/network_line.h"

class RawLine final : public NetworkLine
{
  public:
    RawLine(sockets::Socket socket, const NetworkName& name) : NetworkLine(socket, name) {}

  private:
    std::optional<NetworkOpenError> Start(Clock::time_point deadline) override;
    void FrameRequest(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) override;
    bool RequestReachedServer() const override;
    bool SpeaksTelnetUnasked() const override;
    void Take(std::span<const std::uint8_t> received) override;

    std::vector<std::uint8_t> firstBytes; // the first two the line received
};
