#include "app/console_application.h"

#include "app/console_arguments.h"
#include "app/shell_message.h"
#include "console/Unit1.h"
#include "words/exit_statuses.h"

int RunConsoleApplication(const std::vector<std::string>& arguments)
{
    ConsoleArguments read = ReadConsoleArguments(arguments);
    // An option of one dash that the console does not know may be the window framework's
    // (Qt's -style, -session): the framework takes its own, and the console reads the rest.
    // Only then is it brought up for this, as it needs the display to read them; what the
    // console refuses by itself is refused without.
    if (std::holds_alternative<ArgumentsRefused>(read) && MayBeFrameworkOptions(arguments))
        read = ReadConsoleArguments(Application->TakeFrameworkOptions(arguments));
    if (std::holds_alternative<UsageWanted>(read)) {
        TellCommandLineUser(ConsoleUsage, false);
        return 0;
    }
    if (const auto* refused = std::get_if<ArgumentsRefused>(&read)) {
        TellCommandLineUser("lort-console: " + refused->message + "\n", true);
        return static_cast<int>(ExitStatus::Usage);
    }
    PortNameAtStart = std::get<StartOnPort>(read).name;
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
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
