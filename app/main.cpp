// The console's entry point: the command line, in UTF-8, and the console.
#include "app/console_application.h"

#ifdef _WIN32
#include "sysutils/wide_text.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::string> arguments = NarrowArguments(count, words);
    LocalFree(words);
    return RunConsoleApplication(arguments);
}
#else
int main(int argc, char** argv)
{
    return RunConsoleApplication(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
