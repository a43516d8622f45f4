#include "app/console_application.h"

#include "app/console_arguments.h"
#include "app/shell_message.h"
#include "console/Unit1.h"
#include "console/port_warning_box.h"
#include "serial/port_warning.h"

namespace
{

constexpr int ExitUsage = 64; // EX_USAGE

} // namespace

int RunConsoleApplication(const std::vector<std::string>& arguments)
{
    const ConsoleArguments read = ReadConsoleArguments(arguments);
    if (std::holds_alternative<UsageWanted>(read)) {
        TellCommandLineUser(ConsoleUsage, false);
        return 0;
    }
    if (const auto* refused = std::get_if<ArgumentsRefused>(&read)) {
        TellCommandLineUser("lort-console: " + refused->message + "\n", true);
        return ExitUsage;
    }
    PortNameAtStart = std::get<StartOnPort>(read).name;
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        ShowPortWarning = ShowPortWarningBox;
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        // Only the framework's exceptions carry a message the operator can read.
        Application->ShowException(Exception(""));
    }
    // The port is left for the system to release with the process.
    return 0;
}
