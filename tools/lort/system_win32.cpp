// lort on Windows: the console's code page, its Ctrl+C, Ctrl+Break and closing, and the C
// library's local time.
#include "sysutils/wide_text.h"
#include "tools/lort/system.h"

#include <algorithm>
#include <array>
#include <atomic>

// <shellapi.h> takes its types from <windows.h>, which must come first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace
{

struct StopEvent {
    DWORD event;
    StopSignal signal;
};

// A logoff or a shutdown reaches no handler of a program that has user32 loaded, as lort has
// through shell32 for its arguments: the system ends it.
constexpr std::array StopEvents = {StopEvent{CTRL_C_EVENT, StopSignal::Interrupt},
                                   StopEvent{CTRL_BREAK_EVENT, StopSignal::Break},
                                   StopEvent{CTRL_CLOSE_EVENT, StopSignal::HangUp}};

std::atomic<const StopEvent*> caught = nullptr; // the first that came

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI NoteStop(DWORD event)
{
    const auto* stop = std::ranges::find(StopEvents, event, &StopEvent::event);
    if (stop == StopEvents.end())
        return FALSE;
    const StopEvent* none = nullptr;
    caught.compare_exchange_strong(none, stop);
    // Once the handler of a closed window returns, the system ends the process at once, and
    // about 5 s after the event if it has not: the line under way and the summary would be
    // lost. So it never returns; the program's own end, once the exchange under way is over
    // and its line and the summary are written, ends the process with its status.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

void PrepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
}

bool ErrorsGoToATerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// A program started with Ctrl+C ignored, as one in a process group of its own is, gets no
// handler called for it: it stays ignored.
void CatchStopSignals()
{
    SetConsoleCtrlHandler(NoteStop, TRUE);
}

std::optional<StopSignal> StopSignalCaught()
{
    const StopEvent* stop = caught;
    return stop == nullptr ? std::nullopt : std::optional(stop->signal);
}

LocalTime LocalTimeOf(std::time_t moment)
{
    LocalTime local{};
    localtime_s(&local.fields, &moment);
    std::tm utcFields = local.fields;
    // The local fields read as UTC, less the moment itself, is the offset.
    local.offsetSeconds = static_cast<long>(_mkgmtime(&utcFields) - moment);
    return local;
}

// The arguments as the system holds them, in UTF-16: the narrow ones are in the system's code
// page, which cannot hold every name.
std::vector<std::string> ArgumentsOf(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::string> arguments = NarrowArguments(count, wide);
    LocalFree(wide);
    return arguments;
}

bool OthersMayRead(const std::string&)
{
    return false;
}
