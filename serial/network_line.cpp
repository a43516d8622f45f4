#include "serial/network_line.h"

#include "platform/timing/sleep_until.h"
#include "serial/line.h"
#include "serial/network_connect.h"
#include "serial/raw_line.h"
#include "serial/rfc2217_line.h"

#include <algorithm>
#include <array>

namespace
{

using Clock = std::chrono::steady_clock;

// ser2net keeps its device for a moment, some tens of milliseconds, after a client has gone,
// and meanwhile turns a new client away as if another one held it. Such a refusal is asked
// again after a pause, which grows, while the bound leaves time.
constexpr auto FirstBusyPause = std::chrono::milliseconds(20);
constexpr auto LongestBusyPause = std::chrono::milliseconds(320);

// The longest an exchange waits beyond its round trips: the write, the reply wait and the read
// of a long reply under the local line's time-outs.
constexpr std::uint32_t LongestExchangeMs =
    LineTimeoutMs * 4 + LineTimeoutMs + ReplyWaitMs + SilentReadMs(8);

// A line let go while the network did not answer leaves its server holding the connection,
// the reset lost with the packets, and ser2net turns every new client away as busy for as long
// as it does not hear of it. The next connection to that server comes from the same local
// address: the server's own TCP then finds the old connection gone and resets it.
struct StaleConnection {
    std::string host;
    std::uint16_t port;
    sockets::Address from;
};
std::optional<StaleConnection> Stale;

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

NetworkOpenError ConnectFailure(const Connection& connection)
{
    if (connection.timedOut)
        return {NetworkFailure::NoAnswer};
    switch (connection.error.failure) {
    case sockets::Failure::NoSuchHost:
        return {NetworkFailure::NoSuchServer};
    case sockets::Failure::Refused:
        return {NetworkFailure::Refused};
    case sockets::Failure::Unreachable:
        return {NetworkFailure::NoAnswer};
    default:
        return {NetworkFailure::System, connection.error.code};
    }
}

// The kind of network line is picked here, by the name's scheme.
std::unique_ptr<NetworkLine> LineOfScheme(sockets::Socket socket, const NetworkName& name)
{
    if (name.scheme == NetworkScheme::Rfc2217)
        return std::make_unique<Rfc2217Line>(socket, name);
    return std::make_unique<RawLine>(socket, name);
}

} // namespace

NetworkLine::NetworkLine(sockets::Socket socket, const NetworkName& name)
    : socket(socket), host(name.host), port(name.port), from(sockets::LocalAddress(socket))
{
}

NetworkLine::~NetworkLine()
{
    if (socket != sockets::NoSocket)
        sockets::Close(socket);
}

NetworkLine::Opened NetworkLine::Open(const NetworkName& name)
{
    const Clock::time_point deadline = Clock::now() + NetworkOpenBound;
    auto pause = FirstBusyPause;
    while (true) {
        Opened opened = Connect(name, deadline);
        const auto* error = std::get_if<NetworkOpenError>(&opened);
        if (error == nullptr || error->failure != NetworkFailure::Busy ||
            Clock::now() + pause >= deadline)
            return opened;
        SleepUntil(Clock::now() + pause);
        pause = std::min(pause * 2, LongestBusyPause);
    }
}

NetworkLine::Opened NetworkLine::Connect(const NetworkName& name, Clock::time_point deadline)
{
    const bool stale = Stale && Stale->host == name.host && Stale->port == name.port;
    const Connection connection = ConnectBefore(name, deadline, stale ? &Stale->from : nullptr);
    if (connection.socket == sockets::NoSocket)
        return ConnectFailure(connection);
    if (stale)
        Stale.reset();
    std::unique_ptr<NetworkLine> line = LineOfScheme(connection.socket, name);
    line->roundTrips.Add(connection.connectMs);
    if (const std::optional<NetworkOpenError> failure = line->Start(deadline))
        return *failure;
    return line;
}

std::optional<NetworkOpenError> NetworkLine::GoneAtOpen() const
{
    return error.failure == sockets::Failure::Closed
               ? NetworkOpenError{NetworkFailure::Busy}
               : NetworkOpenError{NetworkFailure::System, error.code};
}

void NetworkLine::PurgeAndWrite(const std::uint8_t* bytes, std::uint32_t count)
{
    Pump(Clock::now());
    data.clear();
    if (gone) {
        if (!loss)
            Ended(false);
        return;
    }
    // A Telnet server that began its negotiation after the open's wait is found here, before
    // any of the source's bytes go to it.
    if (!requestWritten && SpeaksTelnetUnasked()) {
        LetGo({PortLoss::SpeaksTelnet, false});
        return;
    }
    std::vector<std::uint8_t> out;
    FrameRequest(out, std::span<const std::uint8_t>(bytes, count));
    // The local line's write time-out, and the time the network may take to take the bytes.
    const std::uint32_t allowance = roundTrips.Allowance();
    const auto bound = std::chrono::milliseconds(LineTimeoutMs * count + LineTimeoutMs + allowance);
    // A network that stops carrying packets ends the connection, and what it holds of the
    // request, within about an exchange, even where this program is not there to let it go.
    sockets::LimitUnacknowledged(socket, static_cast<int>(LongestExchangeMs + 2 * allowance));
    requestWritten = true;
    if (!Send(out, Clock::now() + bound) && gone)
        Ended(true);
}

std::uint32_t NetworkLine::Read(std::uint8_t* buffer, std::uint32_t count)
{
    return ReadWithin(buffer, count, SilentReadMs(count));
}

std::uint32_t NetworkLine::ReadStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                              std::uint32_t firstByteMs)
{
    // The first byte alone, under a total time-out of its own; the rest under the line's.
    std::uint32_t got = ReadWithin(buffer, count == 0 ? 0 : 1, firstByteMs);
    if (got == 1 && count > 1)
        got += ReadWithin(buffer + 1, count - 1, SilentReadMs(count - 1));
    return got;
}

std::uint32_t NetworkLine::ReadWithin(std::uint8_t* buffer, std::uint32_t count,
                                      std::uint32_t totalMs)
{
    // Both limits of a local read, lengthened by the round trip: the reply comes that much
    // later, and the network's jitter may part it where a local line would not.
    const std::uint32_t allowance = roundTrips.Allowance();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(totalMs + allowance);
    const auto interval = std::chrono::milliseconds(LineTimeoutMs + allowance);
    std::uint32_t got = 0;
    std::optional<Clock::time_point> lastByte;
    while (got < count) {
        if (!data.empty()) {
            const std::uint32_t taken =
                std::min(count - got, static_cast<std::uint32_t>(data.size()));
            std::copy_n(data.begin(), taken, buffer + got);
            data.erase(data.begin(), data.begin() + taken);
            got += taken;
            lastByte = Clock::now();
            continue;
        }
        const Clock::time_point limit =
            lastByte ? std::min(deadline, *lastByte + interval) : deadline;
        if (gone || Clock::now() >= limit)
            break;
        Pump(limit);
    }
    // A reply that came whole came after the request; without one, the line must know that the
    // request reached the server, or no later press may use it.
    if (gone && !loss)
        Ended(true);
    else if (!gone && got < count && !RequestArrived())
        LetGo({PortLoss::NoAnswer, true});
    return got;
}

bool NetworkLine::RequestArrived() const
{
    return !requestWritten || RequestReachedServer();
}

void NetworkLine::LetGo(PortLoss why)
{
    sockets::Close(socket);
    socket = sockets::NoSocket;
    gone = true;
    Lose(why);
}

void NetworkLine::Ended(bool requestSent)
{
    // A connection the system gave up, its unacknowledged data with it, went for want of
    // answers; any other end is the server's.
    const bool unanswered = error.failure == sockets::Failure::Unreachable;
    Lose({unanswered ? PortLoss::NoAnswer : PortLoss::ServerClosed, requestSent});
}

void NetworkLine::Lose(PortLoss why)
{
    loss = why;
    if (why.cause == PortLoss::NoAnswer && from)
        Stale = StaleConnection{host, port, *from};
}

void NetworkLine::Pump(Clock::time_point until)
{
    if (gone || !sockets::WaitReady(socket, false, MillisecondsUntil(until)))
        return;
    std::array<std::uint8_t, 4096> buffer;
    while (true) {
        const long got = sockets::ReceiveSome(socket, buffer.data(), buffer.size(), error);
        if (got < 0) {
            gone = true;
            break;
        }
        if (got == 0)
            break;
        Take(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    }
    if (!answers.empty() && !gone) {
        Send(answers, Clock::now() + std::chrono::milliseconds(LineTimeoutMs));
        answers.clear();
    }
}

bool NetworkLine::Send(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long sent =
            sockets::SendSome(socket, bytes.data() + done, bytes.size() - done, error);
        if (sent < 0) {
            gone = true;
            return false;
        }
        done += static_cast<std::size_t>(sent);
        if (done < bytes.size() && !sockets::WaitReady(socket, true, MillisecondsUntil(deadline)))
            return false;
    }
    return true;
}
