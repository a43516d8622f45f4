/*
 * Walks the arguments once from left to right, handing each option's value to its setter and
 * calling each flag's function as it is met. NextOption splits off a name and perhaps a value, and
 * ParseCommandLine decides what the name is. The first refusal ends the walk with an error, but
 * setters that have already run are not undone, so the caller must check the error before using
 * the settings.
 */
#include "tools/command_line/option_parser.h"

#include "tools/command_line/nearest_name.h"

namespace
{

struct Option {
    std::string name;
    // Unset when no value was given; "--name=" gives an empty value, which still reaches the
    // setter.
    std::optional<std::string> value;
};

// "--name=value" or "--name value"; advances past both. What begins with "--" is the next
// option, never a value: "--address --port COM3" misses the address.
Option NextOption(const std::vector<std::string>& arguments, std::size_t& at,
                  const OptionSetters& options)
{
    const std::string& argument = arguments[at++];
    // Only the first '=' splits, so "--name=a=b" has the value "a=b".
    const std::size_t equals = argument.find('=');
    if (equals != std::string::npos)
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    // Only a name in options takes the next word; after a flag that word is left to be refused as
    // a stray one. A single dash is accepted, so "-5" can be a value.
    if (at < arguments.size() && options.contains(argument) && !arguments[at].starts_with("--"))
        return {argument, arguments[at++]};
    return {argument, std::nullopt};
}

// "unknown option '--adress'; did you mean '--address'?"
std::string UnknownOption(const std::string& name, const OptionSetters& options,
                          const FlagSetters& flags)
{
    // The parser handles "--help" itself and neither map need hold it, so it is added for the
    // suggestion.
    std::vector<std::string> known{"--help"};
    for (const auto& [option, setter] : options)
        known.push_back(option);
    for (const auto& [flag, setter] : flags)
        known.push_back(flag);
    const std::optional<std::string> meant = NearestName(name, known);
    return "unknown option '" + name + "'" + (meant ? "; did you mean '" + *meant + "'?" : "");
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const OptionSetters& options, const FlagSetters& flags)
{
    CommandLine parsed;
    // No step here: NextOption moves the index on by one or two.
    for (std::size_t at = 0; at < arguments.size();) {
        // "-" alone is a word, as a file name that stands for a stream is, not an option.
        if (!arguments[at].starts_with("-") || arguments[at] == "-") {
            parsed.strayWord = arguments[at];
            parsed.error = "unexpected argument '" + arguments[at] + "'";
            return parsed;
        }
        const Option option = NextOption(arguments, at, options);
        if (option.name == "--help" || option.name == "-h") {
            parsed.help = true;
            // Parsing goes on after help, so a later argument can still set an error beside it.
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
            parsed.error = UnknownOption(option.name, options, flags);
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
