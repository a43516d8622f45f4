// A whole session with a serial server over the network: the port opened by its network name,
// then one exchange, against a server that plays the fuzzer's script (see fuzz_sockets.h).
// The first byte picks the scheme, how the server is reached and the command; the rest is the
// script.
// Whatever the server does, the open ends within its bound with the line open or a warning
// that gives the reason, and the exchange ends within a few seconds. The client sends no data
// but the request, and a reply it takes for the source's came from the server whole, after
// the request went out.
#include "protocol/exchange.h"
#include "serial/network_line.h"
#include "serial/open_failure.h"
#include "serial/port.h"
#include "serial/port_warning.h"
#include "tests/fuzz/fuzz_sockets.h"
#include "tests/fuzz/telnet_reference.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr Command Commands[] = {CommandCheck, CommandStart, CommandStop, CommandUp, CommandDown};
constexpr ServerReach Reaches[] = {ServerReach::Connects,     ServerReach::Connects,
                                   ServerReach::Connects,     ServerReach::Connects,
                                   ServerReach::Connects,     ServerReach::Refuses,
                                   ServerReach::NeverAnswers, ServerReach::HasNoAddress};

// What one wait of the clock's may overrun a bound by: a millisecond rounded up, a few times.
constexpr auto Overrun = 50ms;
// The longest a press may take on a network line: its write and its read, each lengthened by
// the longest allowance for the round trip, 2 s.
constexpr auto LongestExchange = 5s;
// RFC 2217's answer to a purge.
constexpr std::uint8_t PurgeAnswer = 112;

constexpr std::string_view Heading = "     COM порт недоступен!\n";

std::string Warning;

// The warnings an open may end in when the server is reached: it does not manage its port,
// it hung up, it stopped answering, or the connection was reset.
bool IsReachedServersWarning(const std::string& name, const std::string& warning)
{
    for (const NetworkOpenError error :
         {NetworkOpenError{NetworkFailure::NotManaged}, NetworkOpenError{NetworkFailure::Busy},
          NetworkOpenError{NetworkFailure::NoAnswer},
          NetworkOpenError{NetworkFailure::System, ServerResetCode}})
        if (warning == std::string(Heading) + NetworkFailureLine(name, error))
            return true;
    return false;
}

std::string ExpectedWarning(ServerReach reach, const std::string& name)
{
    const std::string heading(Heading);
    switch (reach) {
    case ServerReach::Refuses:
        return heading + NetworkFailureLine(name, {NetworkFailure::Refused});
    case ServerReach::NeverAnswers:
        return heading + NetworkFailureLine(name, {NetworkFailure::NoAnswer});
    case ServerReach::HasNoAddress:
        return heading + NetworkFailureLine(name, {NetworkFailure::NoSuchServer});
    case ServerReach::Connects:
        break;
    }
    return "";
}

// The data a stream carries, Telnet taken out where the line speaks it.
std::vector<std::uint8_t> DataOf(std::span<const std::uint8_t> stream, bool telnet)
{
    if (!telnet)
        return {stream.begin(), stream.end()};
    return telnet_reference::Read(stream).data;
}

// How much the server had sent when the request went out: when the send with the request's
// first byte was made.
std::size_t ReceivedBeforeRequest(const Wire& wire, bool telnet)
{
    std::vector<std::uint8_t> sent;
    for (const Wire::Send& send : wire.sends) {
        sent.insert(sent.end(), send.bytes.begin(), send.bytes.end());
        if (!DataOf(sent, telnet).empty())
            return send.receivedBefore;
    }
    return wire.received.size();
}

// The data that may hold the reply: on a raw line all the server sent after the request went
// out; behind RFC 2217 all it sent after it acknowledged the purge that went with the request,
// as what came before left the line before the purge.
std::vector<std::uint8_t> DataAfterRequest(const Wire& wire, bool telnet)
{
    const std::size_t receivedBefore = ReceivedBeforeRequest(wire, telnet);
    const std::span<const std::uint8_t> received(wire.received);
    if (!telnet)
        return {received.begin() + static_cast<long>(receivedBefore), received.end()};
    const telnet_reference::Reading before = telnet_reference::Read(received.first(receivedBefore));
    const telnet_reference::Reading all = telnet_reference::Read(received);
    const auto purged = std::find_if(all.events.begin() + static_cast<long>(before.events.size()),
                                     all.events.end(), [](const telnet::Event& e) {
                                         return e.verb == telnet::Sb &&
                                                e.option == telnet::ComPortOption &&
                                                !e.value.empty() && e.value.front() == PurgeAnswer;
                                     });
    if (purged == all.events.end())
        return {};
    return {all.data.begin() + static_cast<long>(purged->at), all.data.end()};
}

std::vector<std::uint8_t> AllSent(const Wire& wire)
{
    std::vector<std::uint8_t> sent;
    for (const Wire::Send& send : wire.sends)
        sent.insert(sent.end(), send.bytes.begin(), send.bytes.end());
    return sent;
}

void CheckExchange(Command command, bool telnet)
{
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
    const ExchangeObserver observer{
        [&](std::span<const std::uint8_t> r) { request.assign(r.begin(), r.end()); },
        [&](std::span<const std::uint8_t> r) { reply.assign(r.begin(), r.end()); }};
    const Clock::time_point start = Clock::now();
    const ExchangeResult result = RunExchange(command, "80", observer);
    if (Clock::now() - start > LongestExchange)
        std::abort();

    const Wire& wire = WireSoFar();
    const std::vector<std::uint8_t> sentData = DataOf(AllSent(wire), telnet);
    const bool wholeRequest = sentData == request;
    if (sentData.size() > request.size() ||
        !std::equal(sentData.begin(), sentData.end(), request.begin()))
        std::abort();
    if (result.state == LinkState::LinkLost)
        return;
    const std::vector<std::uint8_t> after = DataAfterRequest(wire, telnet);
    if (!wholeRequest || result.received != reply.size() ||
        std::search(after.begin(), after.end(), reply.begin(), reply.end()) == after.end())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ShowPortWarning = [](std::string_view text, std::string_view) { Warning = text; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool telnet = (data[0] & 1) == 0;
    const ServerReach reach = Reaches[data[0] >> 1 & 7];
    const Command command = Commands[(data[0] >> 4) % std::size(Commands)];
    const std::string name = telnet ? "rfc2217://127.0.0.1:4001" : "socket://127.0.0.1:4001";
    PlayServer(reach, std::span<const std::uint8_t>(data + 1, size - 1));
    Warning.clear();

    const Clock::time_point start = Clock::now();
    OpenPort(name);
    if (Clock::now() - start > NetworkOpenBound + Overrun)
        std::abort();
    if (PortIsOpen() == !Warning.empty())
        std::abort();
    if (!PortIsOpen()) {
        const std::string expected = ExpectedWarning(reach, name);
        if (expected.empty() ? !IsReachedServersWarning(name, Warning) : Warning != expected)
            std::abort();
        return 0;
    }
    if (reach != ServerReach::Connects)
        std::abort();
    CheckExchange(command, telnet);
    return 0;
}
