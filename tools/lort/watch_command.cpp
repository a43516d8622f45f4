// lort watch: the link check again and again, a line for each, and a summary at the end. A port
// lost on the way is opened again before the exchanges that follow, less often the longer it
// stays away.
#include "serial/port.h"
#include "tools/lort/commands.h"
#include "tools/lort/port_session.h"
#include "tools/lort/system.h"
#include "tools/lort/waiting.h"
#include "words/display_texts.h"
#include "words/link_states.h"
#include "words/port_warnings.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace
{

using Clock = std::chrono::steady_clock;

// The waits between the tries to open a lost port again: doubling from the first, up to the
// longest or the interval, whichever is longer, as a try is made only before an exchange.
constexpr auto FirstReopenWait = std::chrono::seconds(1);
constexpr auto LongestReopenWait = std::chrono::seconds(30);

// What one line of the watch records: an exchange, or none, where there was no port to make it
// on.
using Row = std::optional<ExchangeResult>;

struct Summary {
    std::uint64_t exchanges = 0;
    std::uint64_t lost = 0;
    std::uint64_t alarms = 0;
    std::uint64_t closed = 0;
    std::uint64_t drops = 0;
    std::uint64_t reconnections = 0;
    std::optional<double> lowestKv;
    std::optional<double> highestKv;
    // The statuses go from better to worse as their numbers rise: a link up (0), a link lost
    // or no line (1), the alarm (2).
    ExitStatus worst = ExitStatus::Ok;

    void Add(const Row& row)
    {
        ++exchanges;
        if (!row) {
            ++closed;
            worst = std::max(worst, ClosedExit);
            return;
        }
        worst = std::max(worst, ExitFor(row->state));
        lost += row->state == LinkState::LinkLost;
        alarms += row->state == LinkState::LinkAlarm;
        if (!row->readings)
            return;
        const double kv = row->readings->kilovolts;
        lowestKv = std::min(lowestKv.value_or(kv), kv);
        highestKv = std::max(highestKv.value_or(kv), kv);
    }

    std::string Text() const
    {
        std::string text = "lort: " + std::to_string(exchanges) + " exchanges, " +
                           std::to_string(lost) + " links lost, " + std::to_string(alarms) +
                           " alarms, " + std::to_string(closed) + " closed, " +
                           std::to_string(drops) + " drops, " + std::to_string(reconnections) +
                           " reconnections";
        if (lowestKv)
            return text + ", lowest " + KilovoltsReadout(*lowestKv) + ", highest " +
                   KilovoltsReadout(*highestKv);
        return text + ", no voltage read";
    }
};

std::string WatchLine(const Invocation& in, std::chrono::system_clock::time_point when,
                      const Row& row)
{
    const std::string time = LocalIsoTime(when);
    const std::string address = std::to_string(in.address);
    switch (in.format) {
    case Format::Json:
        return "{\"time\":" + JsonString(time) + ",\"address\":" + address +
               ",\"port\":" + JsonString(in.port) + "," +
               (row ? LinkJson(*row) : "\"state\":" + JsonString(ClosedKey)) + "}";
    case Format::Csv:
        return WatchCsvRow(time, in.address, row ? StateKey(row->state) : ClosedKey,
                           row ? row->readings : std::nullopt, in.port);
    case Format::Plain:
        break;
    }
    return time + "  " + address + "  " + (row ? LinkText(*row) : std::string(ClosedWord));
}

// The port, and when to try it again while it is lost.
class Line
{
  public:
    Line(const Invocation& in, Summary& summary)
        : in(in), summary(summary),
          longestWait(std::max(std::chrono::duration_cast<Clock::duration>(LongestReopenWait),
                               std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(in.everySeconds))))
    {
    }

    // The exchange of this turn, on the port or on the port opened again; none where it is
    // still away.
    Row Exchange()
    {
        if (gone && !Reopened())
            return std::nullopt;
        const ExchangeResult result =
            RunExchange(CommandCheck, std::to_string(in.address), QuietObserver);
        const std::optional<PortLoss> loss = PortLost();
        if (!loss)
            return result;
        SayPortLost(*loss);
        ++summary.drops;
        gone = true;
        wait = std::chrono::duration_cast<Clock::duration>(FirstReopenWait);
        nextTry = Clock::now() + wait;
        return loss->requestSent ? Row(result) : std::nullopt;
    }

  private:
    bool Reopened()
    {
        if (Clock::now() < nextTry)
            return false;
        if (!ReopenPort(in.port)) {
            wait = std::min(wait * 2, longestWait);
            nextTry = Clock::now() + wait;
            return false;
        }
        ErrorLine(std::string(LortBackLine));
        ++summary.reconnections;
        gone = false;
        return true;
    }

    const Invocation& in;
    Summary& summary;
    const Clock::duration longestWait;
    bool gone = false;
    Clock::duration wait{};
    Clock::time_point nextTry;
};

} // namespace

ExitStatus Watch(const Invocation& in)
{
    if (!OpenPortOrSay(in.port))
        return ExitStatus::Unavailable;
    CatchStopSignals();
    if (in.format == Format::Csv)
        PrintLine(std::string(WatchCsvHeader));
    const auto every =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(in.everySeconds));
    Summary summary;
    Line line(in, summary);
    auto next = Clock::now();
    while ((!in.count || summary.exchanges < *in.count) && WaitUnlessStopped(next)) {
        const auto when = std::chrono::system_clock::now();
        const Row row = line.Exchange();
        summary.Add(row);
        PrintLine(WatchLine(in, when, row));
        // An exchange longer than the interval puts the next one off: they never overlap.
        next = std::max(next + every, Clock::now());
    }
    ErrorLine(summary.Text());
    if (const std::optional<StopSignal> stop = StopSignalCaught())
        return ExitFor(*stop);
    return summary.worst;
}
