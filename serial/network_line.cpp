#include "serial/network_line.h"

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

// The local line's settings, 9600 baud 8N1 without flow control, DTR and RTS low. A server
// whose port has no modem lines (a pseudo-terminal) never answers for them.
const std::array<LineSetting, 7> LineSettings{{
    {SetBaudRate, {0x00, 0x00, 0x25, 0x80}, true},
    {SetDataSize, {8}, true},
    {SetParity, {NoParity}, true},
    {SetStopSize, {OneStopBit}, true},
    {SetControl, {NoFlowControl}, true},
    {SetControl, {DtrOff}, false},
    {SetControl, {RtsOff}, false},
}};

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

NetworkLine::NetworkLine(sockets::Socket socket, NetworkScheme scheme)
    : socket(socket), telnet(scheme == NetworkScheme::Rfc2217)
{
}

NetworkLine::~NetworkLine()
{
    sockets::Close(socket);
}

NetworkLine::Opened NetworkLine::Open(const NetworkName& name)
{
    const Clock::time_point deadline = Clock::now() + NetworkOpenBound;
    const Connection connection = ConnectBefore(name, deadline);
    if (connection.socket == sockets::NoSocket)
        return ConnectFailure(connection);
    std::unique_ptr<NetworkLine> line(new NetworkLine(connection.socket, name.scheme));
    line->roundTrips.Add(connection.connectMs);
    const std::optional<NetworkOpenError> failure =
        line->telnet ? line->SetLine(deadline) : line->AwaitEarlyClose(deadline);
    if (failure)
        return *failure;
    return line;
}

std::optional<NetworkOpenError> NetworkLine::AwaitEarlyClose(Clock::time_point deadline)
{
    // A raw server has nothing to say at the start, but one whose port another client holds
    // says so and closes at once: that is worth a round trip's wait, once per open.
    const Clock::time_point until =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(roundTrips.Allowance()));
    while (!gone && Clock::now() < until)
        Pump(until);
    if (!gone)
        return std::nullopt;
    return error.failure == sockets::Failure::Closed
               ? NetworkOpenError{NetworkFailure::Busy}
               : NetworkOpenError{NetworkFailure::System, error.code};
}

std::optional<NetworkOpenError> NetworkLine::SetLine(Clock::time_point deadline)
{
    // Waits for `done`, or for the server's refusal, its hanging up, or the bound.
    const auto waitFor = [&](auto done) -> std::optional<NetworkOpenError> {
        while (!done()) {
            if (options.PortControlRefused())
                return NetworkOpenError{NetworkFailure::NotManaged};
            // A server that takes the connection and closes it at once has its port in use
            // by another client.
            if (gone)
                return error.failure == sockets::Failure::Closed
                           ? NetworkOpenError{NetworkFailure::Busy}
                           : NetworkOpenError{NetworkFailure::System, error.code};
            if (Clock::now() >= deadline)
                return NetworkOpenError{NetworkFailure::NoAnswer};
            Pump(deadline);
        }
        return std::nullopt;
    };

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
    purges.push_back(sent);
    Send(out, deadline);
    if (auto failure = waitFor([this] { return awaited.empty() && purges.empty(); }))
        return failure;
    roundTrips.Add(MillisecondsSince(sent));
    return std::nullopt;
}

void NetworkLine::PurgeAndWrite(const std::uint8_t* bytes, std::uint32_t count)
{
    timingTrips = false;
    Pump(Clock::now());
    timingTrips = true;
    data.clear();
    if (gone)
        return;
    std::vector<std::uint8_t> out;
    if (telnet) {
        telnet::AppendSubnegotiation(out, telnet::ComPortOption, PurgeData,
                                     std::array<std::uint8_t, 1>{PurgeReceived});
        purges.push_back(Clock::now());
        telnet::AppendEscaped(out, std::span<const std::uint8_t>(bytes, count));
    } else {
        out.assign(bytes, bytes + count);
    }
    // The local line's write time-out, and the time the network may take to take the bytes.
    const auto bound =
        std::chrono::milliseconds(LineTimeoutMs * count + LineTimeoutMs + roundTrips.Allowance());
    Send(out, Clock::now() + bound);
}

std::uint32_t NetworkLine::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t totalMs)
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
    return got;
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
        data.insert(data.end(), received.begin(), received.end());
        return;
    }
    std::vector<std::uint8_t> fresh;
    std::vector<telnet::Event> events;
    reader.Take(received, fresh, events);
    std::size_t from = 0;
    const auto keep = [&](std::size_t to) {
        if (purges.empty())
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
    if (answer == PurgeData + ServerAnswer && !purges.empty()) {
        // A trip is measured only while it is waited for, and for the newest purge: an
        // answer taken later, after a press has given up or a pause between presses, would
        // count that time as the network's.
        if (timingTrips && purges.size() == 1)
            roundTrips.Add(MillisecondsSince(purges.front()));
        purges.pop_front();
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
