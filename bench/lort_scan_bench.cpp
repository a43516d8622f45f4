// Prints what a scan of bus addresses costs with lort, the built program: how soon a virtual
// source begins its answer, the console's silent link check that a default scan cannot beat,
// a default scan of 247 silent addresses beside it, and a quick scan of them all with a source
// at the last address, then which turnarounds the quick scan still finds.
#include "bench/median.h"
#include "protocol/exchange.h"
#include "serial/port.h"
#include "tests/child_program.h"
#include "tests/pseudo_terminal.h"
#include "tools/virtual_source/virtual_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int FirstByteSamples = 200;
constexpr int FloorSamples = 20;
constexpr int LastAddress = 247;

VirtualSourceSettings SourceAt(int address, std::chrono::milliseconds turnaround)
{
    VirtualSourceSettings settings;
    settings.source.address = static_cast<std::uint8_t>(address);
    settings.turnaround = turnaround;
    return settings;
}

// From a link check's last byte written to its reply's first byte read, at the source's
// default turnaround.
void PrintFirstByteDelay()
{
    VirtualSource source(VirtualSourceSettings{});
    source.Start();
    OpenPort(source.PortName());
    const std::uint8_t check[] = {0x50, 0x6B, 0x00, 0x52};
    std::vector<double> delays;
    for (int i = 0; i < FirstByteSamples; ++i) {
        std::uint8_t reply[8];
        SendBytes(check, sizeof check);
        const auto sent = Clock::now();
        if (ReceiveBytesStartingWithin(reply, 1, 1000) == 1)
            delays.push_back(Milliseconds(Clock::now() - sent).count());
        ReceiveBytes(reply + 1, 7);
    }
    std::sort(delays.begin(), delays.end());
    std::printf("first reply byte, virtual source at its default %lld ms turnaround:\n"
                "    median %.3f ms, worst %.3f ms, %zu of %d answered\n",
                static_cast<long long>(VirtualSourceSettings{}.turnaround.count()),
                delays[delays.size() / 2], delays.back(), delays.size(), FirstByteSamples);
}

// The console's link check where nobody answers: the least a default scan spends an address.
double SilentCheckMs(const std::string& port)
{
    OpenPort(port);
    std::vector<double> times;
    for (int i = 0; i < FloorSamples; ++i) {
        const auto start = Clock::now();
        RunExchange(CommandCheck, "80", QuietObserver);
        times.push_back(Milliseconds(Clock::now() - start).count());
    }
    OpenPort(""); // lets the port go for lort
    return Median(times);
}

struct Scan {
    double seconds;
    Finished run;
};

Scan RunScan(const std::string& port, std::vector<std::string> options)
{
    std::vector<std::string> arguments{
        "scan", "--port", port, "--from", "1", "--to", std::to_string(LastAddress)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto start = Clock::now();
    Finished run = RunToEnd(LORT_PROGRAM, arguments);
    return {std::chrono::duration<double>(Clock::now() - start).count(), run};
}

void PrintDefaultScan()
{
    PseudoTerminal line; // nobody answers on it
    const double floorMs = SilentCheckMs(line.PortName());
    std::printf("the console's silent link check (the floor): median %.1f ms of %d\n", floorMs,
                FloorSamples);
    const Scan scan = RunScan(line.PortName(), {});
    const double perAddressMs = scan.seconds * 1000 / LastAddress;
    std::printf("lort scan 1..%d, nobody answering: %.1f s, %.1f ms an address, %+.2f %% of "
                "the floor (exit %d)\n",
                LastAddress, scan.seconds, perAddressMs, (perAddressMs / floorMs - 1) * 100,
                scan.run.status);
}

// The quick scan with a source at the last address answering after `turnaround`.
Scan QuickScan(std::chrono::milliseconds turnaround)
{
    VirtualSource source(SourceAt(LastAddress, turnaround));
    source.Start();
    return RunScan(source.PortName(), {"--quick"});
}

bool Found(const Scan& scan)
{
    return scan.run.output.rfind(std::to_string(LastAddress) + "  ", 0) == 0;
}

void PrintQuickScans()
{
    const Scan quick = QuickScan(VirtualSourceSettings{}.turnaround);
    std::printf("lort scan --quick 1..%d, source at %d at its default turnaround: %.1f s, %s\n",
                LastAddress, LastAddress, quick.seconds, Found(quick) ? "found" : "MISSED");
    std::printf("lort scan --quick by the source's turnaround:");
    for (const int ms : {10, 20, 30, 35, 40, 50}) {
        const Scan scan = QuickScan(std::chrono::milliseconds(ms));
        std::printf("  %d ms %s", ms, Found(scan) ? "found" : "missed");
        std::fflush(stdout);
    }
    std::printf("\n");
}

} // namespace

int main()
{
    PrintFirstByteDelay();
    PrintDefaultScan();
    PrintQuickScans();
}
