#include "serial/network_line.h"

#include "platform/timing/sleep_until.h"
#include "serial/line.h"
#include "serial/network_connect.h"
#include "serial/port.h"

#include <algorithm>
#include <array>

namespace
{

using Clock = std::chrono::steady_clock;

// COM-PORT-OPTION's commands (RFC 2217); the server answers each with its code plus 100.
constexpr std::uint8_t SetBaudRate = 1;
constexpr std::uint8_t SetDataSize = 2;
constexpr std::uint8_t SetParity = 3;
constexpr std::uint8_t SetStopSize = 4;
constexpr std::uint8_t SetControl = 5;
constexpr std::uint8_t PurgeData = 12;
constexpr std::uint8_t ServerAnswer = 100;

constexpr std::uint8_t NoParity = 1;
constexpr std::uint8_t OneStopBit = 1;
constexpr std::uint8_t NoFlowControl = 1;
constexpr std::uint8_t DtrOff = 9;
constexpr std::uint8_t RtsOff = 12;
constexpr std::uint8_t PurgeReceived = 1;

struct LineSetting {
    std::uint8_t command;
    std::vector<std::uint8_t> value;
    bool answered; // whether the open waits for the server's answer
};

// The local line's settings, without flow control and with DTR and RTS low. A server whose port
// has no modem lines (a pseudo-terminal) never answers for them. The baud rate goes as four
// bytes, the most significant first.
const std::array<LineSetting, 7> LineSettings{{
    {SetBaudRate,
     {static_cast<std::uint8_t>(LineBaudRate >> 24), static_cast<std::uint8_t>(LineBaudRate >> 16),
      static_cast<std::uint8_t>(LineBaudRate >> 8), static_cast<std::uint8_t>(LineBaudRate)},
     true},
    {SetDataSize, {LineDataBits}, true},
    {SetParity, {NoParity}, true},
    {SetStopSize, {OneStopBit}, true},
    {SetControl, {NoFlowControl}, true},
    {SetControl, {DtrOff}, false},
    {SetControl, {RtsOff}, false},
}};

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

std::uint32_t MillisecondsSince(Clock::time_point start)
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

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

} // namespace

NetworkLine::NetworkLine(sockets::Socket socket, const NetworkName& name)
    : socket(socket), telnet(name.scheme == NetworkScheme::Rfc2217), host(name.host),
      port(name.port), from(sockets::LocalAddress(socket))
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
    std::unique_ptr<NetworkLine> line(new NetworkLine(connection.socket, name));
    line->roundTrips.Add(connection.connectMs);
    std::optional<NetworkOpenError> failure;
    if (line->telnet) {
        failure = line->AwaitTelnet(deadline);
        if (!failure)
            failure = line->SetLine(deadline);
    } else {
        failure = line->AwaitEarlyClose(deadline);
    }
    if (failure)
        return *failure;
    return line;
}

// A server that takes the connection and closes it at once has its port in use by another
// client.
std::optional<NetworkOpenError> NetworkLine::GoneAtOpen() const
{
    return error.failure == sockets::Failure::Closed
               ? NetworkOpenError{NetworkFailure::Busy}
               : NetworkOpenError{NetworkFailure::System, error.code};
}

std::optional<NetworkOpenError> NetworkLine::AwaitEarlyClose(Clock::time_point deadline)
{
    // A raw server has nothing to say at the start, but one whose port another client holds
    // says so and closes at once, and a Telnet server begins its negotiation: that is worth a
    // round trip's wait, once per open.
    const Clock::time_point until =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(roundTrips.Allowance()));
    while (!gone && !BeginsWithTelnet() && Clock::now() < until)
        Pump(until);
    if (BeginsWithTelnet())
        return NetworkOpenError{NetworkFailure::SpeaksTelnet};
    if (gone)
        return GoneAtOpen();
    return std::nullopt;
}

std::optional<NetworkOpenError> NetworkLine::AwaitTelnet(Clock::time_point deadline)
{
    // Nothing is written until the server has shown that it speaks Telnet, as an RFC 2217
    // server does as soon as a client comes: to any other, the client's negotiation would be
    // bytes on the source's line.
    while (heard == Heard::Nothing) {
        if (gone)
            return GoneAtOpen();
        if (Clock::now() >= deadline)
            return NetworkOpenError{NetworkFailure::NotManaged};
        Pump(deadline);
    }
    if (heard == Heard::Data)
        return NetworkOpenError{NetworkFailure::NotManaged};
    return std::nullopt;
}

std::optional<NetworkOpenError> NetworkLine::SetLine(Clock::time_point deadline)
{
    // Waits for `done`, or for the server's refusal, its hanging up, or the bound.
    const auto waitFor = [&](auto done) -> std::optional<NetworkOpenError> {
        while (!done()) {
            if (options.PortControlRefused())
                return NetworkOpenError{NetworkFailure::NotManaged};
            if (gone)
                return GoneAtOpen();
            if (Clock::now() >= deadline)
                return NetworkOpenError{NetworkFailure::NoAnswer};
            Pump(deadline);
        }
        return std::nullopt;
    };

    if (options.PortControlRefused())
        return NetworkOpenError{NetworkFailure::NotManaged};
    std::vector<std::uint8_t> out;
    options.Begin(out);
    Send(out, deadline);
    if (auto failure = waitFor([this] { return options.PortControlAccepted(); }))
        return failure;

    out.clear();
    for (const LineSetting& setting : LineSettings) {
        telnet::AppendSubnegotiation(out, telnet::ComPortOption, setting.command, setting.value);
        if (setting.answered)
            awaited.insert(static_cast<std::uint8_t>(setting.command + ServerAnswer));
    }
    // Whatever the server held from the line before this client came is no reply of ours.
    telnet::AppendSubnegotiation(out, telnet::ComPortOption, PurgeData,
                                 std::array<std::uint8_t, 1>{PurgeReceived});
    const Clock::time_point sent = Clock::now();
    purge = sent;
    Send(out, deadline);
    if (auto failure = waitFor([this] { return awaited.empty() && !purge; }))
        return failure;
    roundTrips.Add(MillisecondsSince(sent));
    return std::nullopt;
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
    // any of the source's bytes go to it: it would take 0xFF for a command.
    if (!requestWritten && BeginsWithTelnet()) {
        LetGo({PortLoss::SpeaksTelnet, false});
        return;
    }
    std::vector<std::uint8_t> out;
    if (telnet) {
        telnet::AppendSubnegotiation(out, telnet::ComPortOption, PurgeData,
                                     std::array<std::uint8_t, 1>{PurgeReceived});
        purge = Clock::now();
        telnet::AppendEscaped(out, std::span<const std::uint8_t>(bytes, count));
    } else {
        out.assign(bytes, bytes + count);
    }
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
    if (!requestWritten)
        return true;
    if (telnet)
        return !purge;
    const std::optional<std::size_t> unacknowledged = sockets::Unacknowledged(socket);
    return unacknowledged && *unacknowledged == 0;
}

bool NetworkLine::BeginsWithTelnet() const
{
    return firstBytes.size() == 2 && firstBytes[0] == telnet::Iac &&
           firstBytes[1] >= telnet::Will && firstBytes[1] <= telnet::Dont;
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
    if (!replies.empty() && !gone) {
        Send(replies, Clock::now() + std::chrono::milliseconds(LineTimeoutMs));
        replies.clear();
    }
}

void NetworkLine::Take(std::span<const std::uint8_t> received)
{
    if (!telnet) {
        for (std::size_t i = 0; i < received.size() && firstBytes.size() < 2; ++i)
            firstBytes.push_back(received[i]);
        data.insert(data.end(), received.begin(), received.end());
        return;
    }
    std::vector<std::uint8_t> fresh;
    std::vector<telnet::Event> events;
    reader.Take(received, fresh, events);
    if (heard == Heard::Nothing && (!events.empty() || !fresh.empty()))
        heard = !events.empty() && events.front().at == 0 ? Heard::Telnet : Heard::Data;
    // A server that begins with data is answered nothing: it is no Telnet server.
    if (heard == Heard::Data)
        return;
    std::size_t from = 0;
    const auto keep = [&](std::size_t to) {
        if (!purge)
            data.insert(data.end(), fresh.begin() + from, fresh.begin() + to);
        from = to;
    };
    for (const telnet::Event& event : events) {
        keep(event.at);
        TakeAnswer(event);
    }
    keep(fresh.size());
}

void NetworkLine::TakeAnswer(const telnet::Event& event)
{
    if (event.verb != telnet::Sb) {
        options.Answer(event, replies);
        return;
    }
    if (event.option != telnet::ComPortOption || event.value.empty())
        return;
    const std::uint8_t answer = event.value.front();
    if (answer == PurgeData + ServerAnswer && purge) {
        // Each press's purge is answered within it, or the line is let go: its answer is a
        // round trip of the network's.
        roundTrips.Add(MillisecondsSince(*purge));
        purge.reset();
        return;
    }
    if (const auto found = awaited.find(answer); found != awaited.end())
        awaited.erase(found);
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
