// Prints what the network line costs a press. Link checks against the virtual source on its
// own pseudo-terminal, then through ser2net on loopback, by RFC 2217 and by raw TCP, with the
// time the network adds over the local line; then on a far line, a relay holding each
// direction 100 ms ± 20 ms in front of ser2net, how many checks are up and how long they
// take, and how long a press to an address where nobody answers takes against its bound.
// Exits 1 when a port does not open or ser2net does not start, 2 for a refused option.
//   network_bench [--checks N] [--far-checks N] [--silent-presses N]
#include "bench/median.h"
#include "protocol/exchange.h"
#include "serial/port.h"
#include "serial/port_warning.h"
#include "tests/delay_relay.h"
#include "tests/serial_server.h"
#include "tools/command_line/option_parser.h"
#include "tools/virtual_source/virtual_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

struct BenchSettings {
    int checks = 300;
    int farChecks = 1000;
    int silentPresses = 100;
};

constexpr int BadOption = 2;

constexpr char Usage[] =
    "usage: network_bench [--checks N] [--far-checks N] [--silent-presses N]\n";

OptionSetters SettersInto(BenchSettings& s)
{
    return {
        {"--checks", [&s](const std::string& v) { s.checks = ParseInRange(v, 1, 1'000'000); }},
        {"--far-checks",
         [&s](const std::string& v) { s.farChecks = ParseInRange(v, 1, 1'000'000); }},
        {"--silent-presses",
         [&s](const std::string& v) { s.silentPresses = ParseInRange(v, 1, 1'000'000); }},
    };
}

constexpr const char* SourceAddress = "80";
constexpr const char* NobodysAddress = "81";

// The goal for a press through ser2net on loopback, over the same press on a local line.
constexpr double LoopbackGoalMs = 1.0;

// A server a continent away; a fixed seed, so that a run can be repeated.
constexpr RelayTiming FarLine{100ms, 20ms, 0ms, 1};
constexpr auto FarRoundTripWorst = 2 * (FarLine.delay + FarLine.jitter);
// What a press's own measure may miss on a loaded machine.
constexpr auto SilentMargin = 100ms;

// The second line of the port's warning: which port and why.
std::string lastRefusal;

void Open(const std::string& portName)
{
    OpenPort(portName);
    if (!PortIsOpen())
        throw std::runtime_error(lastRefusal);
}

std::string NetworkName(const char* scheme, std::uint16_t port)
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

struct Presses {
    std::vector<double> ms; // each RunExchange, from its call to its return
    int up = 0;
};

Presses Press(const char* address, int count)
{
    Presses presses;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const ExchangeResult result = RunExchange(CommandCheck, address, QuietObserver);
        presses.ms.push_back(Milliseconds(Clock::now() - start).count());
        presses.up += result.state == LinkState::LinkUp;
    }
    return presses;
}

struct Spread {
    double median;
    double high; // the 99th percentile: the worst but for one press in a hundred
    double worst;
};

Spread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // By the nearest rank, so that of a hundred presses the worst is not the 99th percentile.
    return {Median(values), values[(values.size() * 99 + 99) / 100 - 1], values.back()};
}

void PrintPresses(const char* what, const Presses& presses)
{
    const Spread spread = SpreadOf(presses.ms);
    std::printf("  %-22s median %8.3f   99th %8.3f   worst %8.3f ms   %d of %zu up\n", what,
                spread.median, spread.high, spread.worst, presses.up, presses.ms.size());
}

void PrintExtra(const char* what, const Presses& network, const Presses& local)
{
    const Spread far = SpreadOf(network.ms);
    const Spread near = SpreadOf(local.ms);
    const double medianExtra = far.median - near.median;
    std::printf("  %-22s median %+8.3f   99th %+8.3f   worst %+8.3f ms   goal: median "
                "at most %+.0f ms, %s\n",
                what, medianExtra, far.high - near.high, far.worst - near.worst, LoopbackGoalMs,
                medianExtra <= LoopbackGoalMs ? "met" : "MISSED");
}

// Each accepter in a ser2net of its own: ser2net lets the device go only once the last
// client's close has reached it, and a raw client that comes sooner is turned away after its
// open has succeeded, since raw TCP has no answer for the open to wait for.
Presses ThroughSer2net(const std::string& device, Accepter accepter, const char* scheme, int checks)
{
    Ser2net server(device, {accepter});
    Open(NetworkName(scheme, server.Port(accepter)));
    const Presses presses = Press(SourceAddress, checks);
    OpenPort("");
    return presses;
}

void PrintLoopback(int checks)
{
    VirtualSource source{VirtualSourceSettings{}};
    source.Start();
    Open(source.PortName());
    const Presses local = Press(SourceAddress, checks);
    OpenPort(""); // lets the device go: ser2net opens it when a client connects
    const Presses rfc2217 = ThroughSer2net(source.PortName(), Accepter::Rfc2217, "rfc2217", checks);
    const Presses raw = ThroughSer2net(source.PortName(), Accepter::Raw, "socket", checks);

    std::printf("link check, %d presses each (each extra: the network's figure less the local "
                "line's, figure by figure):\n",
                checks);
    PrintPresses("local pseudo-terminal", local);
    PrintPresses("ser2net rfc2217://", rfc2217);
    PrintPresses("ser2net socket://", raw);
    PrintExtra("extra of rfc2217://", rfc2217, local);
    PrintExtra("extra of socket://", raw, local);
    std::fflush(stdout);
}

void PrintFarLine(int checks, int silentPresses)
{
    VirtualSource source{VirtualSourceSettings{}};
    source.Start();
    Ser2net server(source.PortName(), {Accepter::Rfc2217});
    DelayRelay relay(server.Port(Accepter::Rfc2217), FarLine);
    Open(NetworkName("rfc2217", relay.Port()));
    const Presses far = Press(SourceAddress, checks);
    std::printf("far line, %lld ms ± %lld ms each way in front of ser2net rfc2217://:\n",
                static_cast<long long>(FarLine.delay.count()),
                static_cast<long long>(FarLine.jitter.count()));
    PrintPresses("link check", far);
    std::printf("  %d up, %d lost\n", far.up, checks - far.up);
    std::fflush(stdout);

    const Presses silent = Press(NobodysAddress, silentPresses);
    const auto localSilent = ReplyWaitMs + SilentReadMs(DescribeCommand(CommandCheck).replyLength);
    const auto bound = localSilent + 2 * FarRoundTripWorst.count() + SilentMargin.count();
    const auto past = std::count_if(silent.ms.begin(), silent.ms.end(),
                                    [bound](double ms) { return ms > bound; });
    PrintPresses("press to nobody (81)", silent);
    std::printf("  bound %lld ms: a local silent press %lld ms + 2 round trips of %lld ms at worst "
                "+ margin %lld ms; %td of %d past it\n",
                static_cast<long long>(bound), static_cast<long long>(localSilent),
                static_cast<long long>(FarRoundTripWorst.count()),
                static_cast<long long>(SilentMargin.count()), past, silentPresses);
    OpenPort("");
}

} // namespace

int main(int argc, char** argv)
{
    BenchSettings settings;
    const CommandLine parsed =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), SettersInto(settings));
    if (!parsed.error.empty() || parsed.help) {
        if (!parsed.error.empty())
            std::fprintf(stderr, "network_bench: %s\n", parsed.error.c_str());
        std::fputs(Usage, parsed.help ? stdout : stderr);
        return parsed.help ? 0 : BadOption;
    }
    ShowPortWarning = [](std::string_view text, std::string_view) {
        lastRefusal = text.substr(text.find('\n') + 1);
    };
    try {
        PrintLoopback(settings.checks);
        PrintFarLine(settings.farChecks, settings.silentPresses);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "network_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
