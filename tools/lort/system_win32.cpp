// lort on Windows: the console's code page, its Ctrl+C handler, and the C library's local
// time.
#include "sysutils/wide_text.h"
#include "tools/lort/system.h"

#include <atomic>

// <shellapi.h> takes its types from <windows.h>, which must come first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace
{

std::atomic<bool> interrupted = false;

BOOL WINAPI NoteInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    interrupted = true;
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

void CatchInterrupt()
{
    SetConsoleCtrlHandler(NoteInterrupt, TRUE);
}

bool Interrupted()
{
    return interrupted;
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
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i)
        arguments.push_back(NarrowToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}
