/*
 * Gathers port names in one pass, from bare words and --port alike, and stops early at a request
 * for help or an unknown option; how many names there are is judged only after the pass.
 */
#include "app/console_arguments.h"

#include <string_view>

const char* const ConsoleUsage =
    "usage: lort-console [[--port] NAME]\n"
    "Starts the console on the port NAME, as if it had been typed into the port list;\n"
    "without NAME, on the list's first port.\n";

namespace
{

constexpr std::string_view PortOption = "--port";

} // namespace

ConsoleArguments ReadConsoleArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (optionsEnded || !argument.starts_with('-')) {
            names.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            return UsageWanted{};
        } else if (argument == PortOption) {
            // The next word is taken whatever it looks like: "--port --help" names the port
            // "--help".
            if (++at == arguments.size())
                return ArgumentsRefused{"--port takes a port name, as the port list takes it"};
            names.push_back(arguments[at]);
        } else if (argument.starts_with(std::string(PortOption) + "=")) {
            // "--port=A" is cut after seven characters, leaving "A"; "--port=" leaves an empty
            // name, refused below.
            names.push_back(argument.substr(PortOption.size() + 1));
        } else {
            return ArgumentsRefused{"unknown option '" + argument + "'; try --help"};
        }
    }
    if (names.size() > 1)
        return ArgumentsRefused{"one port at a time: '" + names[0] + "', then '" + names[1] + "'"};
    // Let through, an empty name would read as none named.
    if (names.size() == 1 && names[0].empty())
        return ArgumentsRefused{"an empty port name names no port"};
    return StartOnPort{names.empty() ? "" : names[0]};
}

bool MayBeFrameworkOptions(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--")
            return false;
        // The length leaves out "-h" and a lone "-", the second character "--port".
        if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-')
            return true;
    }
    return false;
}
