#include "serial/rfc2217_line.h"

#include "serial/line.h"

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

std::uint32_t MillisecondsSince(Clock::time_point start)
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

std::optional<NetworkOpenError> Rfc2217Line::Start(Clock::time_point deadline)
{
    if (std::optional<NetworkOpenError> failure = AwaitTelnet(deadline))
        return failure;
    return SetLine(deadline);
}

std::optional<NetworkOpenError> Rfc2217Line::AwaitTelnet(Clock::time_point deadline)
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

std::optional<NetworkOpenError> Rfc2217Line::SetLine(Clock::time_point deadline)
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

void Rfc2217Line::FrameRequest(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes)
{
    telnet::AppendSubnegotiation(out, telnet::ComPortOption, PurgeData,
                                 std::array<std::uint8_t, 1>{PurgeReceived});
    purge = Clock::now();
    telnet::AppendEscaped(out, bytes);
}

void Rfc2217Line::Take(std::span<const std::uint8_t> received)
{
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

void Rfc2217Line::TakeAnswer(const telnet::Event& event)
{
    if (event.verb != telnet::Sb) {
        options.Answer(event, answers);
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
