// lort on Linux: a terminal's own UTF-8, SIGINT, and the C library's local time.
#include "tools/lort/system.h"

#include <csignal>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t interrupted = 0;

void NoteInterrupt(int)
{
    interrupted = 1;
}

} // namespace

void PrepareConsole() {}

bool ErrorsGoToATerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void CatchInterrupt()
{
    // Without SA_RESTART, a wait under way ends at once; the exchange under way goes on.
    struct sigaction action {
    };
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted()
{
    return interrupted != 0;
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
