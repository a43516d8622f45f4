// lort ramp: up or down, one exchange at a time and at the rate asked, to a target and never
// past the limit, as the ramp's rules (ramp/ramp.h) say from each reply; a line for each
// exchange, and one for where the ramp ended and why.
#include "serial/port.h"
#include "tools/lort/commands.h"
#include "tools/lort/port_session.h"
#include "tools/lort/progress_line.h"
#include "tools/lort/system.h"
#include "tools/lort/waiting.h"
#include "words/display_texts.h"
#include "words/ramp_ends.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;

// What the ramp goes by: the voltage of a good reply, nothing for any other.
std::optional<double> ReadingOf(const ExchangeResult& result)
{
    if (result.state != LinkState::LinkUp || !result.readings)
        return std::nullopt;
    return result.readings->kilovolts;
}

class RampReport
{
  public:
    explicit RampReport(const Invocation& in) : in(in) {}

    // The line of one exchange, made at `when`: the link check that opens the ramp, or a press.
    void Exchange(std::chrono::system_clock::time_point when, std::string_view made,
                  const ExchangeResult& result) const
    {
        const std::string time = LocalIsoTime(when);
        const std::string address = std::to_string(in.address);
        if (in.format == Format::Json)
            PrintLine("{\"time\":" + JsonString(time) + ",\"address\":" + address +
                      ",\"port\":" + JsonString(in.port) + ",\"press\":" + JsonString(made) + "," +
                      LinkJson(result) + "}");
        else
            PrintLine(time + "  " + address + "  " + std::string(made) + "  " + LinkText(result));
    }

    void End(const RampOutcome& outcome) const
    {
        const std::string line = RampEndLine(outcome, in.ramp);
        if (in.format != Format::Json) {
            PrintLine(line);
            return;
        }
        const std::string kv = outcome.kv ? ThreeDecimals(*outcome.kv) : "null";
        const std::string max = in.ramp.maxKv ? ThreeDecimals(*in.ramp.maxKv) : "null";
        PrintLine("{\"time\":" + JsonString(LocalIsoTime(std::chrono::system_clock::now())) +
                  ",\"address\":" + std::to_string(in.address) + ",\"port\":" +
                  JsonString(in.port) + ",\"end\":" + JsonString(RampEndKey(outcome.end)) +
                  ",\"kilovolts\":" + kv + ",\"target\":" + ThreeDecimals(in.ramp.targetKv) +
                  ",\"max\":" + max + ",\"why\":" + JsonString(line) + "}");
    }

  private:
    const Invocation& in;
};

// "ramp to 20.000 кВ: 12.000 кВ, about 4 s left"
std::string Progress(const RampPlan& plan, double kv)
{
    const double left = std::abs(plan.targetKv - kv) / plan.rateKvPerSecond;
    return "ramp to " + KilovoltsReadout(plan.targetKv) + ": " + KilovoltsReadout(kv) + ", about " +
           std::to_string(static_cast<long>(left + 0.5)) + " s left";
}

} // namespace

ExitStatus RunRamp(const Invocation& in)
{
    if (!OpenPortOrSay(in.port))
        return ExitStatus::Unavailable;
    CatchStopSignals();
    const RampReport report(in);
    const std::string address = std::to_string(in.address);
    Ramp ramp(in.ramp);
    ProgressLine progress;
    const bool showProgress = ErrorsGoToATerminal();

    auto madeAt = Clock::now();
    auto when = std::chrono::system_clock::now();
    ExchangeResult result = RunExchange(CommandCheck, address, QuietObserver);
    report.Exchange(when, "check", result);
    RampNext next = ramp.Checked(ReadingOf(result), madeAt);
    while (!next.over) {
        if (showProgress && result.readings)
            progress.Show(Progress(in.ramp, result.readings->kilovolts));
        if (!WaitUnlessStopped(next.at))
            break;
        const bool up = next.press == RampDirection::Up;
        madeAt = Clock::now();
        when = std::chrono::system_clock::now();
        result = RunExchange(up ? CommandUp : CommandDown, address, QuietObserver);
        progress.Clear();
        report.Exchange(when, up ? "up" : "down", result);
        next = ramp.Pressed(ReadingOf(result), madeAt);
    }
    // A ramp that reached its target holds its last step's pace before it ends.
    if (next.over && next.outcome.end == RampEnd::Reached)
        WaitUnlessStopped(next.at);
    progress.Clear();
    const RampOutcome outcome = next.over ? next.outcome : ramp.Stop();
    report.End(outcome);
    if (const std::optional<PortLoss> loss = PortLost())
        SayPortLost(*loss);
    if (const std::optional<StopSignal> stop = StopSignalCaught())
        return ExitFor(*stop);
    return RampExit(outcome.end);
}
