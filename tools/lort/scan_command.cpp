// lort scan: a link check to each address in turn, each source printed as it is found.
#include "serial/network_line.h"
#include "serial/port.h"
#include "serial/port_loss.h"
#include "tools/lort/commands.h"
#include "tools/lort/port_session.h"
#include "tools/lort/progress_line.h"
#include "tools/lort/quick_scan.h"
#include "tools/lort/system.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr auto ReopenPause = std::chrono::milliseconds(100);

// Opens the port again, once it was lost, saying nothing. A server that has just closed the
// line, as a restart does, or an adapter plugged in again, may take a moment to be there
// again: it is asked again, a tenth of a second apart, for as long as one connection may
// take. What failed, where it never opened.
std::optional<OpenFailure> OpenAgain(const std::string& port)
{
    const auto giveUp = Clock::now() + NetworkOpenBound;
    std::optional<OpenFailure> failure = OpenPort(port);
    while (failure && Clock::now() < giveUp) {
        std::this_thread::sleep_for(ReopenPause);
        failure = OpenPort(port);
    }
    return failure;
}

// "address 81 of 1..247: 1 found, about 52 s left"
std::string Progress(const Invocation& in, int address, std::size_t found, Clock::duration taken,
                     int tried)
{
    // Until an address has been tried, each is taken to cost a silent exchange.
    const double perAddress =
        tried > 0 ? std::chrono::duration<double>(taken).count() / tried
                  : (in.quick ? QuickFirstByteMs : ReplyWaitMs + SilentReadMs(8)) / 1000.0;
    const int left = static_cast<int>(perAddress * (in.to - address + 1) + 0.5);
    return "address " + std::to_string(address) + " of " + std::to_string(in.from) + ".." +
           std::to_string(in.to) + ": " + std::to_string(found) + " found, about " +
           std::to_string(left) + " s left";
}

std::string FoundLine(const Invocation& in, int address, const ExchangeResult& result)
{
    if (in.format == Format::Json)
        return "{\"address\":" + std::to_string(address) + "," + LinkJson(result) + "}";
    return std::to_string(address) + "  " + LinkText(result);
}

// "81..83", or "81" for a scan of one address.
std::string AddressRange(const Invocation& in)
{
    const std::string from = std::to_string(in.from);
    return in.from == in.to ? from : from + ".." + std::to_string(in.to);
}

std::string AddressList(const std::vector<int>& addresses)
{
    std::string list;
    for (const int address : addresses)
        list += (list.empty() ? "" : ", ") + std::to_string(address);
    return list.empty() ? "none" : list;
}

// Reads and drops what comes until a read of a long reply hears nothing, or a few such reads
// have passed on a line that does not stop.
void WaitForQuietLine()
{
    constexpr int MostReads = 8;
    std::uint8_t heard[8];
    for (int read = 0; read < MostReads && ReceiveBytes(heard, sizeof heard) > 0; ++read) {
    }
}

// A reply heard while one address is asked may be the late answer of a slow source asked
// before it, which passes its checksum all the same. An address is reported only once the line
// has gone quiet and the console's own exchange with it has been answered.
ExchangeResult Confirmed(int address)
{
    WaitForQuietLine();
    return RunExchange(CommandCheck, std::to_string(address), QuietObserver);
}

} // namespace

ExitStatus Scan(const Invocation& in)
{
    if (!OpenPortOrSay(in.port))
        return ExitStatus::Unavailable;
    CatchStopSignals();
    const bool showProgress = ErrorsGoToATerminal();
    ProgressLine progress;
    std::vector<int> found;
    const auto start = Clock::now();
    int tried = 0;
    bool askedAgain = false;
    for (int address = in.from; address <= in.to && !StopSignalCaught(); ++address) {
        if (showProgress)
            progress.Show(Progress(in, address, found.size(), Clock::now() - start, tried));
        const std::string text = std::to_string(address);
        const ExchangeResult heard =
            in.quick ? RunQuickExchange(CommandCheck, text, QuickFirstByteMs, QuietObserver)
                     : RunExchange(CommandCheck, text, QuietObserver);
        ++tried;
        std::optional<ExchangeResult> result;
        if (heard.state != LinkState::LinkLost && !PortLost())
            result = Confirmed(address);
        if (const std::optional<PortLoss> loss = PortLost()) {
            // As the console's next press does, the port is opened again, and the address whose
            // exchanges found it lost is asked once more on the new line. A line that
            // comes back changes nothing of what the scan finds, and goes unsaid: a raw line on
            // a system that cannot tell what the server has had comes back after every silent
            // address.
            if (const std::optional<OpenFailure> failure = OpenAgain(in.port)) {
                progress.Clear();
                SayPortLost(*loss);
                SayOpenFailure(*failure);
                ErrorLine("lort: scan stopped after address " + text +
                          "; found: " + AddressList(found));
                return ExitStatus::Unavailable;
            }
            if (!askedAgain) {
                askedAgain = true;
                --address;
                --tried;
            }
            continue;
        }
        askedAgain = false;
        if (!result || result->state == LinkState::LinkLost)
            continue;
        found.push_back(address);
        progress.Clear();
        PrintLine(FoundLine(in, address, *result));
    }
    progress.Clear();
    if (const std::optional<StopSignal> stop = StopSignalCaught()) {
        ErrorLine("lort: scan stopped by " + std::string(SignalName(*stop)) + " after address " +
                  std::to_string(in.from + tried - 1) + "; found: " + AddressList(found));
        return ExitFor(*stop);
    }
    if (found.empty()) {
        // What stays on a terminal once the progress line has gone.
        ErrorLine("lort: no source answered at " + AddressRange(in) + " on " + in.port);
        return ExitStatus::LinkLost;
    }
    return ExitStatus::Ok;
}
