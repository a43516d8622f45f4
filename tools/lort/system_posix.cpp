// lort on Linux: a terminal's own UTF-8, SIGHUP, SIGINT and SIGTERM, and the C library's local
// time.
#include "tools/lort/system.h"

#include <array>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr std::array StopSignals = {std::pair{SIGHUP, StopSignal::HangUp},
                                    std::pair{SIGINT, StopSignal::Interrupt},
                                    std::pair{SIGTERM, StopSignal::Terminate}};

volatile std::sig_atomic_t caught = 0; // the signal's number, 0 for none yet

void NoteStop(int signal)
{
    // The stop signals are held off while one is noted, so the first one stands.
    if (caught == 0)
        caught = signal;
}

} // namespace

void PrepareConsole() {}

bool ErrorsGoToATerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void CatchStopSignals()
{
    struct sigaction action {
    };
    action.sa_handler = NoteStop;
    // A line being written to a full pipe goes on being written, not cut short by EINTR and
    // dropped by the C library. The exchange's waits, which no flag restarts, go on by
    // themselves: the exchange under way ends as it would have.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const auto& [number, signal] : StopSignals)
        sigaddset(&action.sa_mask, number);
    for (const auto& [number, signal] : StopSignals) {
        struct sigaction before {
        };
        sigaction(number, nullptr, &before);
        if (before.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
}

std::optional<StopSignal> StopSignalCaught()
{
    for (const auto& [number, signal] : StopSignals)
        if (number == caught)
            return signal;
    return std::nullopt;
}

LocalTime LocalTimeOf(std::time_t moment)
{
    LocalTime local{};
    localtime_r(&moment, &local.fields);
    local.offsetSeconds = local.fields.tm_gmtoff;
    return local;
}

std::vector<std::string> ArgumentsOf(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool OthersMayRead(const std::string& path)
{
    struct stat file {
    };
    return stat(path.c_str(), &file) != 0 || (file.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}
