// The console's entry point. Command-line arguments have no effect.
#include "app/console_application.h"

#ifdef _WIN32
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunConsoleApplication();
}
#else
int main()
{
    return RunConsoleApplication();
}
#endif
