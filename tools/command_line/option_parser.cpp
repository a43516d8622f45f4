#include "tools/command_line/option_parser.h"

namespace
{

struct Option {
    std::string name;
    std::optional<std::string> value;
};

// "--name=value" or "--name value"; advances past both. What begins with "--" is the next
// option, never a value: "--address --port COM3" misses the address.
Option NextOption(const std::vector<std::string>& arguments, std::size_t& at,
                  const OptionSetters& options)
{
    const std::string& argument = arguments[at++];
    const std::size_t equals = argument.find('=');
    if (equals != std::string::npos)
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    if (at < arguments.size() && options.contains(argument) && !arguments[at].starts_with("--"))
        return {argument, arguments[at++]};
    return {argument, std::nullopt};
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const OptionSetters& options, const FlagSetters& flags)
{
    CommandLine parsed;
    for (std::size_t at = 0; at < arguments.size();) {
        const Option option = NextOption(arguments, at, options);
        if (option.name == "--help" || option.name == "-h") {
            parsed.help = true;
            continue;
        }
        if (const auto flag = flags.find(option.name); flag != flags.end()) {
            if (option.value) {
                parsed.error = option.name + " takes no value";
                return parsed;
            }
            flag->second();
            continue;
        }
        const auto setter = options.find(option.name);
        if (setter == options.end()) {
            parsed.error = "unknown option '" + option.name + "'";
            return parsed;
        }
        if (!option.value) {
            parsed.error = option.name + " needs a value";
            return parsed;
        }
        try {
            setter->second(*option.value);
        } catch (const BadValue& bad) {
            parsed.error = option.name + ": " + bad.what();
            return parsed;
        }
    }
    return parsed;
}
