// lort watch: the link check again and again, a line for each, and a summary at the end.
#include "console/display_texts.h"
#include "platform/timing/sleep_until.h"
#include "tools/lort/commands.h"
#include "tools/lort/port_session.h"
#include "tools/lort/system.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// A stop signal is looked for this often while waiting for the next exchange.
constexpr auto StopLook = std::chrono::milliseconds(50);

// Waits until the moment; false if a stop signal came first. The last stretch is slept to the
// moment itself, which a plain sleep on Windows would overshoot by up to a timer tick.
bool WaitUntil(Clock::time_point moment)
{
    while (!StopSignalCaught()) {
        const auto left = moment - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        if (left > StopLook)
            std::this_thread::sleep_for(StopLook);
        else
            SleepUntil(moment);
    }
    return false;
}

struct Summary {
    std::uint64_t exchanges = 0;
    std::uint64_t lost = 0;
    std::uint64_t alarms = 0;
    std::optional<double> lowestKv;
    std::optional<double> highestKv;
    // The statuses go from better to worse as their numbers rise: a link up (0), a link lost
    // (1), the alarm (2).
    ExitStatus worst = ExitStatus::Ok;

    void Add(const ExchangeResult& result)
    {
        ++exchanges;
        worst = std::max(worst, ExitFor(result.state));
        lost += result.state == LinkState::LinkLost;
        alarms += result.state == LinkState::LinkAlarm;
        if (!result.readings)
            return;
        const double kv = result.readings->kilovolts;
        lowestKv = std::min(lowestKv.value_or(kv), kv);
        highestKv = std::max(highestKv.value_or(kv), kv);
    }

    std::string Text() const
    {
        std::string text = "lort: " + std::to_string(exchanges) + " exchanges, " +
                           std::to_string(lost) + " links lost, " + std::to_string(alarms) +
                           " alarms";
        if (lowestKv)
            return text + ", lowest " + KilovoltsReadout(*lowestKv) + ", highest " +
                   KilovoltsReadout(*highestKv);
        return text + ", no voltage read";
    }
};

std::string WatchLine(const Invocation& in, std::chrono::system_clock::time_point when,
                      const ExchangeResult& result)
{
    const std::string time = LocalIsoTime(when);
    const std::string address = std::to_string(in.address);
    switch (in.format) {
    case Format::Json:
        return "{\"time\":" + JsonString(time) + ",\"address\":" + address +
               ",\"port\":" + JsonString(in.port) + "," + LinkJson(result) + "}";
    case Format::Csv:
        return time + "," + address + "," + std::string(StateKey(result.state)) + "," +
               (result.readings ? ThreeDecimals(result.readings->kilovolts) + "," +
                                      ThreeDecimals(result.readings->milliamperes)
                                : ",") +
               "," + CsvField(in.port);
    case Format::Plain:
        break;
    }
    return time + "  " + address + "  " + LinkText(result);
}

} // namespace

ExitStatus Watch(const Invocation& in)
{
    if (!OpenPortOrSay(in.port))
        return ExitStatus::Unavailable;
    CatchStopSignals();
    // The port comes last, so that the columns a script already reads stay where they were.
    if (in.format == Format::Csv)
        PrintLine("time,address,state,kilovolts,milliamperes,port");
    const auto every =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(in.everySeconds));
    Summary summary;
    auto next = Clock::now();
    while ((!in.count || summary.exchanges < *in.count) && WaitUntil(next)) {
        const auto when = std::chrono::system_clock::now();
        const ExchangeResult result =
            RunExchange(CommandCheck, std::to_string(in.address), QuietObserver);
        summary.Add(result);
        PrintLine(WatchLine(in, when, result));
        // An exchange longer than the interval puts the next one off: they never overlap.
        next = std::max(next + every, Clock::now());
    }
    ErrorLine(summary.Text());
    if (const std::optional<StopSignal> stop = StopSignalCaught())
        return ExitFor(*stop);
    return summary.worst;
}
