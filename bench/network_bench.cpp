// Prints what the network line costs a press. Link checks against the virtual source on its
// own pseudo-terminal, then through ser2net on loopback, by RFC 2217 and by raw TCP, with the
// time the network adds over the local line; then on a far line, a relay holding each
// direction 100 ms ± 20 ms in front of ser2net, how many checks are up and how long they
// take, and how long a press to an address where nobody answers takes against its bound. Last,
// `lort check` run again and again, as scripts do, on one accepter and in turn on two of one
// device, with how many found the link up, and how soon a line another client holds is
// refused. Exits 1 when a port does not open or ser2net does not start, 2 for a refused
// option.
//   network_bench [--checks N] [--far-checks N] [--silent-presses N] [--clients N]
#include "bench/median.h"
#include "protocol/exchange.h"
#include "serial/network_line.h"
#include "serial/port.h"
#include "tests/child_program.h"
#include "tests/delay_relay.h"
#include "tests/loopback.h"
#include "tests/serial_server.h"
#include "tools/command_line/option_parser.h"
#include "tools/virtual_source/virtual_source.h"
#include "words/refusal_reasons.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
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
    int clients = 200;
};

constexpr int BadOption = 2;

constexpr char Usage[] =
    "usage: network_bench [--checks N] [--far-checks N] [--silent-presses N] [--clients N]\n";

OptionSetters SettersInto(BenchSettings& s)
{
    return {
        {"--checks", [&s](const std::string& v) { s.checks = ParseInRange(v, 1, 1'000'000); }},
        {"--far-checks",
         [&s](const std::string& v) { s.farChecks = ParseInRange(v, 1, 1'000'000); }},
        {"--silent-presses",
         [&s](const std::string& v) { s.silentPresses = ParseInRange(v, 1, 1'000'000); }},
        {"--clients", [&s](const std::string& v) { s.clients = ParseInRange(v, 2, 1'000'000); }},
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

// Opens the port, or stops the bench with the second line of the port's warning: which port and
// why.
void Open(const std::string& portName)
{
    if (const std::optional<OpenFailure> failure = OpenPort(portName))
        throw std::runtime_error(RefusalLine(*failure));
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

// `lort check` on each name in turn, `runs` times in all: how many found the link up, and what
// the others said on standard error, each with how often.
void PrintClients(const char* what, const std::vector<std::string>& names, int runs)
{
    int up = 0;
    std::map<std::string, int> refusals;
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const Finished check =
            RunToEnd(LORT_PROGRAM, {"check", "--port", names[run % names.size()]});
        ms.push_back(Milliseconds(Clock::now() - start).count());
        if (check.status == 0)
            ++up;
        else
            ++refusals[check.errors.substr(0, check.errors.find('\n'))];
    }
    std::printf("  %-34s %d of %d up, median %.1f ms a run\n", what, up, runs, Median(ms));
    for (const auto& [refusal, count] : refusals)
        std::printf("    %d: %s\n", count, refusal.c_str());
    std::fflush(stdout);
}

void PrintOneClientAfterAnother(int clients)
{
    VirtualSource source{VirtualSourceSettings{}};
    source.Start();
    Ser2net server(source.PortName(), {Accepter::Rfc2217, Accepter::Raw});
    const std::string rfc2217 = NetworkName("rfc2217", server.Port(Accepter::Rfc2217));
    const std::string raw = NetworkName("socket", server.Port(Accepter::Raw));
    std::printf("lort check, one run after another, as a script makes them:\n");
    PrintClients("on rfc2217://", {rfc2217}, clients);
    PrintClients("in turn on rfc2217:// and socket://", {rfc2217, raw}, clients / 2);

    // Another client holds the line: the refusal comes once the bound of the open is spent on
    // asking again, no later. ser2net lets the device of the last run go first.
    std::this_thread::sleep_for(200ms);
    const sockaddr_in address = Loopback(server.Port(Accepter::Rfc2217));
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("ser2net takes no connection");
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    const Finished busy = RunToEnd(LORT_PROGRAM, {"check", "--port", rfc2217});
    const double took = Milliseconds(Clock::now() - start).count();
    close(holder);
    std::printf("  line held by another client: exit %d in %.0f ms (bound %lld ms and lort's "
                "start): %s",
                busy.status, took, static_cast<long long>(NetworkOpenBound.count()),
                busy.errors.c_str());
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
    try {
        PrintLoopback(settings.checks);
        PrintFarLine(settings.farChecks, settings.silentPresses);
        PrintOneClientAfterAnother(settings.clients);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "network_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
