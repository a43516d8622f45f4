#include "serial/raw_line.h"

#include "serial/telnet.h"

#include <algorithm>

std::optional<NetworkOpenError> RawLine::Start(Clock::time_point deadline)
{
    // A raw server has nothing to say at the start, but one whose port another client holds
    // says so and closes at once, and a Telnet server begins its negotiation: that is worth a
    // round trip's wait, once per open.
    const Clock::time_point until =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(roundTrips.Allowance()));
    while (!gone && !SpeaksTelnetUnasked() && Clock::now() < until)
        Pump(until);
    if (SpeaksTelnetUnasked())
        return NetworkOpenError{NetworkFailure::SpeaksTelnet};
    if (gone)
        return GoneAtOpen();
    return std::nullopt;
}

void RawLine::FrameRequest(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes)
{
    out.assign(bytes.begin(), bytes.end());
}

bool RawLine::RequestReachedServer() const
{
    const std::optional<std::size_t> unacknowledged = sockets::Unacknowledged(socket);
    return unacknowledged && *unacknowledged == 0;
}

bool RawLine::SpeaksTelnetUnasked() const
{
    return firstBytes.size() == 2 && firstBytes[0] == telnet::Iac &&
           firstBytes[1] >= telnet::Will && firstBytes[1] <= telnet::Dont;
}

void RawLine::Take(std::span<const std::uint8_t> received)
{
    for (std::size_t i = 0; i < received.size() && firstBytes.size() < 2; ++i)
        firstBytes.push_back(received[i]);
    data.insert(data.end(), received.begin(), received.end());
}
