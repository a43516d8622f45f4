// A whole session with a serial server over the network: the port opened by its network name,
// then one to four presses of a button, against a server that plays the fuzzer's script (see
// fuzz_sockets.h). The first byte picks the scheme, how the server is reached, the command
// and the presses; the rest is the script.
// Whatever the server does, the open ends within its bound with the line open or a warning
// that gives the reason, and each press ends within a few seconds. The client sends no data
// but the requests, and a reply it takes for the source's came from the server whole, after
// its own request went out and, behind RFC 2217, once every purge asked for was answered: a
// late reply to an earlier press is never taken for a later one's. Behind RFC 2217 the client
// sends nothing before the server has begun Telnet; on a raw line, no request to a server that
// began with Telnet. A press without a whole reply that leaves a purge unanswered, or on a raw
// line bytes the server has not acknowledged, lets the line go, and a line let go is never
// used again.
#include "protocol/exchange.h"
#include "serial/network_line.h"
#include "serial/port.h"
#include "tests/fuzz/fuzz_clock.h"
#include "tests/fuzz/fuzz_sockets.h"
#include "tests/fuzz/telnet_reference.h"
#include "words/port_warnings.h"
#include "words/refusal_reasons.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr Command Commands[] = {CommandCheck, CommandStart, CommandStop, CommandUp, CommandDown};
constexpr ServerReach Reaches[] = {ServerReach::Connects,     ServerReach::Connects,
                                   ServerReach::Connects,     ServerReach::Connects,
                                   ServerReach::Connects,     ServerReach::Refuses,
                                   ServerReach::NeverAnswers, ServerReach::HasNoAddress};

// What the waits of an open may overrun its bound by: a millisecond rounded up, a few times.
constexpr auto Overrun = 50ms;
// The longest a press may take on a network line: its write and its read, each lengthened by
// the longest allowance for the round trip, 2 s.
constexpr auto LongestExchange = 5s;
// RFC 2217's purge of the line's data, and the server's answer to it.
constexpr std::uint8_t PurgeData = 12;
constexpr std::uint8_t PurgeAnswer = 112;

constexpr std::string_view Heading = "     COM порт недоступен!\n";

std::string Warning;

// The warnings an open may end in when the server is reached: it does not manage its port,
// it hung up, it stopped answering, or the connection was reset.
bool IsReachedServersWarning(const std::string& name, const std::string& warning)
{
    for (const NetworkOpenError error :
         {NetworkOpenError{NetworkFailure::NotManaged}, NetworkOpenError{NetworkFailure::Busy},
          NetworkOpenError{NetworkFailure::SpeaksTelnet},
          NetworkOpenError{NetworkFailure::NoAnswer},
          NetworkOpenError{NetworkFailure::System, ServerResetCode}})
        if (warning == std::string(Heading) + RefusalLine(ServerOpenFailure(name, error)))
            return true;
    return false;
}

std::string ExpectedWarning(ServerReach reach, const std::string& name)
{
    const std::string heading(Heading);
    switch (reach) {
    case ServerReach::Refuses:
        return heading + RefusalLine(ServerOpenFailure(name, {NetworkFailure::Refused}));
    case ServerReach::NeverAnswers:
        return heading + RefusalLine(ServerOpenFailure(name, {NetworkFailure::NoAnswer}));
    case ServerReach::HasNoAddress:
        return heading + RefusalLine(ServerOpenFailure(name, {NetworkFailure::NoSuchServer}));
    case ServerReach::Connects:
        break;
    }
    return "";
}

// A stream as the line reads it: Telnet's data and events, or a raw line's bytes as they are.
telnet_reference::Reading ReadingOf(std::span<const std::uint8_t> stream, bool telnet)
{
    if (telnet)
        return telnet_reference::Read(stream);
    return {{stream.begin(), stream.end()}, {}};
}

bool IsPurgeCommand(const telnet::Event& event, std::uint8_t code)
{
    return event.verb == telnet::Sb && event.option == telnet::ComPortOption &&
           !event.value.empty() && event.value.front() == code;
}

// Where one of the client's sends fell among what the server sent: how much of the server's
// data and how many of its events had been read then; and what the send added: the purges it
// asked for, and the client's data sent in all once it was made.
struct SendMark {
    std::size_t serverData;
    std::size_t serverEvents;
    long purges;
    std::size_t sentData;
};

std::vector<SendMark> MarkSends(const Wire& wire, bool telnet)
{
    std::vector<SendMark> marks;
    std::vector<std::uint8_t> sent;
    long purgesBefore = 0;
    for (const Wire::Send& send : wire.sends) {
        sent.insert(sent.end(), send.bytes.begin(), send.bytes.end());
        const telnet_reference::Reading client = ReadingOf(sent, telnet);
        const telnet_reference::Reading server =
            ReadingOf(std::span(wire.received).first(send.receivedBefore), telnet);
        const long purges =
            std::count_if(client.events.begin(), client.events.end(),
                          [](const telnet::Event& e) { return IsPurgeCommand(e, PurgeData); });
        marks.push_back(
            {server.data.size(), server.events.size(), purges - purgesBefore, client.data.size()});
        purgesBefore = purges;
    }
    return marks;
}

// The server's data that the client may hand on, each byte with how much of the client's data
// had gone out before it came. Behind RFC 2217, data that comes while a purge the client asked
// for is not acknowledged left the line before the purge, and is dropped; an acknowledgement
// of no purge asked for changes nothing. A raw line keeps all.
struct KeptData {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> sentBefore;
};

KeptData Kept(const Wire& wire, bool telnet)
{
    const std::vector<SendMark> marks = MarkSends(wire, telnet);
    const telnet_reference::Reading server = ReadingOf(wire.received, telnet);
    KeptData kept;
    long unanswered = 0;
    std::size_t sentData = 0;
    std::size_t mark = 0;
    std::size_t data = 0;
    std::size_t event = 0;
    while (data < server.data.size() || event < server.events.size()) {
        for (; mark < marks.size() && marks[mark].serverData <= data &&
               marks[mark].serverEvents <= event;
             ++mark) {
            unanswered += marks[mark].purges;
            sentData = marks[mark].sentData;
        }
        // An event came before the data byte at its place.
        if (event < server.events.size() && server.events[event].at <= data) {
            if (IsPurgeCommand(server.events[event], PurgeAnswer) && unanswered > 0)
                --unanswered;
            ++event;
            continue;
        }
        if (unanswered == 0) {
            kept.bytes.push_back(server.data[data]);
            kept.sentBefore.push_back(sentData);
        }
        ++data;
    }
    return kept;
}

// The kept data that came while press `press` was the last to have sent its request: what its
// reply may be taken from.
std::vector<std::uint8_t> DataOfPress(const KeptData& kept, std::size_t press)
{
    const std::size_t length = RequestFrame::Length;
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < kept.bytes.size(); ++i)
        if (kept.sentBefore[i] > press * length && kept.sentBefore[i] <= (press + 1) * length)
            data.push_back(kept.bytes[i]);
    return data;
}

struct Press {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
    ExchangeResult result;
};

// Whether the press just made left the line unsure that the server had its request: behind
// RFC 2217 a purge unanswered, on a raw line bytes sent after the server last sent any.
bool LeftUnconfirmed(const Wire& wire, bool telnet)
{
    if (!telnet) {
        return std::any_of(wire.sends.begin(), wire.sends.end(), [&wire](const Wire::Send& send) {
            return send.receivedBefore == wire.received.size() && !send.bytes.empty();
        });
    }
    std::vector<std::uint8_t> sent;
    for (const Wire::Send& send : wire.sends)
        sent.insert(sent.end(), send.bytes.begin(), send.bytes.end());
    const telnet_reference::Reading client = ReadingOf(sent, true);
    const telnet_reference::Reading server = ReadingOf(wire.received, true);
    const auto count = [](const telnet_reference::Reading& reading, std::uint8_t code) {
        return std::count_if(reading.events.begin(), reading.events.end(),
                             [code](const telnet::Event& e) { return IsPurgeCommand(e, code); });
    };
    return count(client, PurgeData) > count(server, PurgeAnswer);
}

Press RunPress(Command command, bool telnet)
{
    Press press;
    const ExchangeObserver observer{
        [&](std::span<const std::uint8_t> r) { press.request.assign(r.begin(), r.end()); },
        [&](std::span<const std::uint8_t> r) { press.reply.assign(r.begin(), r.end()); }};
    const std::chrono::milliseconds waitedBefore = SteadyClockMoved();
    const bool lostBefore = PortLost().has_value();
    press.result = RunExchange(command, "80", observer);
    if (SteadyClockMoved() - waitedBefore > LongestExchange)
        std::abort();
    if (!lostBefore && press.result.received < press.reply.size() &&
        LeftUnconfirmed(WireSoFar(), telnet) && !PortLost())
        std::abort();
    return press;
}

// What the client sent before the server spoke: nothing behind RFC 2217 until the server
// began with Telnet, a command before any data, and on a raw line no request to a server that
// began with Telnet's negotiation.
void CheckFirstSend(const Wire& wire, bool telnet)
{
    if (wire.sends.empty())
        return;
    const std::span<const std::uint8_t> before =
        std::span(wire.received).first(wire.sends.front().receivedBefore);
    if (telnet) {
        const telnet_reference::Reading reading = telnet_reference::Read(before);
        if (reading.events.empty() || reading.events.front().at != 0)
            std::abort();
        return;
    }
    if (before.size() >= 2 && before[0] == telnet::Iac && before[1] >= telnet::Will &&
        before[1] <= telnet::Dont)
        std::abort();
}

// The client sent no data but the presses' requests, in their order; and each press that
// found a link took its reply whole from what the server sent for it.
void CheckPresses(const std::vector<Press>& presses, bool telnet)
{
    const Wire& wire = WireSoFar();
    std::vector<std::uint8_t> sent;
    for (const Wire::Send& send : wire.sends)
        sent.insert(sent.end(), send.bytes.begin(), send.bytes.end());
    const std::vector<std::uint8_t> sentData = ReadingOf(sent, telnet).data;
    std::vector<std::uint8_t> requests;
    for (const Press& press : presses)
        requests.insert(requests.end(), press.request.begin(), press.request.end());
    if (sentData.size() > requests.size() ||
        !std::equal(sentData.begin(), sentData.end(), requests.begin()))
        std::abort();

    const KeptData kept = Kept(wire, telnet);
    for (std::size_t n = 0; n < presses.size(); ++n) {
        const Press& press = presses[n];
        if (press.result.state == LinkState::LinkLost)
            continue;
        const std::vector<std::uint8_t> data = DataOfPress(kept, n);
        if (sentData.size() < (n + 1) * RequestFrame::Length ||
            press.result.received != press.reply.size() ||
            std::search(data.begin(), data.end(), press.reply.begin(), press.reply.end()) ==
                data.end())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool telnet = (data[0] & 1) == 0;
    const ServerReach reach = Reaches[data[0] >> 1 & 7];
    const Command command = Commands[(data[0] >> 4) % std::size(Commands)];
    const std::size_t pressCount = 1 + (data[0] >> 4) / std::size(Commands);
    const std::string name = telnet ? "rfc2217://127.0.0.1:4001" : "socket://127.0.0.1:4001";
    PlayServer(reach, std::span<const std::uint8_t>(data + 1, size - 1));
    Warning.clear();

    // The bounds are held against the time the client waited: on a loaded machine its own work
    // may take longer, but no longer than the fuzzer's time-out allows.
    const std::chrono::milliseconds waitedBefore = SteadyClockMoved();
    if (const std::optional<OpenFailure> failure = OpenPort(name))
        Warning = PortWarningText(*failure);
    if (SteadyClockMoved() - waitedBefore > NetworkOpenBound + Overrun)
        std::abort();
    if (PortIsOpen() == !Warning.empty())
        std::abort();
    CheckFirstSend(WireSoFar(), telnet);
    if (!PortIsOpen()) {
        const std::string expected = ExpectedWarning(reach, name);
        if (expected.empty() ? !IsReachedServersWarning(name, Warning) : Warning != expected)
            std::abort();
        return 0;
    }
    if (reach != ServerReach::Connects)
        std::abort();
    std::vector<Press> presses;
    for (std::size_t n = 0; n < pressCount; ++n)
        presses.push_back(RunPress(command, telnet));
    CheckPresses(presses, telnet);
    return 0;
}
