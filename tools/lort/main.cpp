// lort: the source from a shell. See ProgramHelp() in help.cpp.
#include "serial/port.h"
#include "tools/lort/commands.h"
#include "tools/lort/system.h"

#include <cstdio>
#include <variant>

namespace
{

ExitStatus Run(const Invocation& in)
{
    switch (in.task) {
    case Task::Ports:
        return ListPorts(in);
    case Task::Exchange:
        return RunOneExchange(in);
    case Task::Scan:
        return Scan(in);
    case Task::Watch:
        return Watch(in);
    case Task::Ramp:
        return RunRamp(in);
    case Task::Serve:
        break;
    }
    return Serve(in);
}

ExitStatus Answer(const ParsedCommandLine& parsed)
{
    if (const auto* help = std::get_if<HelpWanted>(&parsed)) {
        std::fputs(help->text.c_str(), stdout);
        return ExitStatus::Ok;
    }
    if (std::holds_alternative<VersionWanted>(parsed)) {
        PrintLine("lort " LORT_VERSION);
        return ExitStatus::Ok;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        ErrorLine("lort: " + error->message);
        return ExitStatus::Usage;
    }
    return Run(std::get<Invocation>(parsed));
}

} // namespace

int main(int argc, char** argv)
{
    PrepareConsole();
    // lort may exchange for days on a small board: its waits sleep rather than spin.
    SleepThroughReplyWaits();
    return static_cast<int>(Answer(ParseInvocation(ArgumentsOf(argc, argv))));
}
