// The console's entry point. Command-line arguments have no effect.
#include "app/console_application.h"

int main()
{
    return RunConsoleApplication();
}
