// The command lines of the programs beside the console: "--name value" or "--name=value"
// options, each known by name, and --help. Anything else is refused, so that a mistyped
// option can never leave a setting at its default unseen.
#pragma once

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// Takes an option's value into the settings; throws BadValue for a value it refuses.
using OptionSetter = std::function<void(const std::string& value)>;
using OptionSetters = std::map<std::string, OptionSetter>;

struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    bool help = false; // --help or -h was given
    std::string error; // empty when every argument was taken
};

// `arguments` leaves out the program's name. Stops at the first argument it refuses: an
// unknown option, one without its value, or a value its setter refuses.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const OptionSetters& options);

template <typename Number> std::string NumberText(Number value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

template <typename Number> Number ParseNumber(const std::string& text)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw BadValue("'" + text + "' is not a number");
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            throw BadValue("'" + text + "' is not a finite number");
    return value;
}

template <typename Number> Number ParseInRange(const std::string& text, Number low, Number high)
{
    const Number value = ParseNumber<Number>(text);
    if (value < low || value > high)
        throw BadValue("'" + text + "' is outside " + NumberText(low) + ".." + NumberText(high));
    return value;
}
