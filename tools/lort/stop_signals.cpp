#include "tools/lort/stop_signals.h"

#include <algorithm>
#include <array>

namespace
{

struct SignalRow {
    StopSignal signal;
    int number; // POSIX's, which Windows keeps for the signals it has, and SIGBREAK its own
    std::string_view name;
};

constexpr std::array Signals = {
    SignalRow{StopSignal::HangUp, 1, "SIGHUP"},
    SignalRow{StopSignal::Interrupt, 2, "Ctrl+C"},
    SignalRow{StopSignal::Terminate, 15, "SIGTERM"},
    SignalRow{StopSignal::Break, 21, "Ctrl+Break"},
};

constexpr int SignalledStatus = 128;

// Each StopSignal has its row.
const SignalRow& RowOf(StopSignal signal)
{
    return *std::ranges::find(Signals, signal, &SignalRow::signal);
}

} // namespace

ExitStatus ExitFor(StopSignal signal)
{
    return static_cast<ExitStatus>(SignalledStatus + RowOf(signal).number);
}

std::string_view SignalName(StopSignal signal)
{
    return RowOf(signal).name;
}
