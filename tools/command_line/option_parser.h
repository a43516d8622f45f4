// The command lines of the programs beside the console: "--name value" or "--name=value"
// options, each known by name, and --help. Anything else is refused, so that a mistyped
// option can never leave a setting at its default unseen.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// Takes an option's value into the settings; throws BadValue for a value it refuses.
using OptionSetter = std::function<void(const std::string& value)>;
using OptionSetters = std::map<std::string, OptionSetter>;
// Options that take no value ("--json"), each setting what it stands for.
using FlagSetters = std::map<std::string, std::function<void()>>;

struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    bool help = false; // --help or -h was given
    std::string error; // empty when every argument was taken
    // The word that is no option and no option's value, where the parse stopped at one: a
    // program may know which option it was meant for ("/dev/ttyUSB0" for --port).
    std::optional<std::string> strayWord;
};

// `arguments` leaves out the program's name. Stops at the first argument it refuses: a word
// that is no option, an unknown option (suggesting the nearest known one), one without its
// value, a flag given one, or a value its setter refuses.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const OptionSetters& options, const FlagSetters& flags = {});

// A number as a range in an error shows it: a fraction in six significant digits. Not by a
// string stream, which would bring the whole of iostreams into a small program.
template <typename Number> std::string NumberText(Number value)
{
    if constexpr (std::is_floating_point_v<Number>) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    } else {
        return std::to_string(value);
    }
}

// Whether the text is a minus sign and digits: a number, if not one an unsigned type holds.
inline bool IsNegativeWholeNumber(const std::string& text)
{
    return text.size() > 1 && text[0] == '-' &&
           text.find_first_not_of("0123456789", 1) == std::string::npos;
}

// A number within low..high. A number beyond what the type holds (a 20-digit address, a
// negative seed) is out of range as much as one the option refuses, not "not a number".
template <typename Number> Number ParseInRange(const std::string& text, Number low, Number high)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    const bool whole = !text.empty() && stop == end;
    const bool beyondType = (whole && error == std::errc::result_out_of_range) ||
                            (std::is_unsigned_v<Number> && IsNegativeWholeNumber(text));
    if (!beyondType && (!whole || error != std::errc()))
        throw BadValue("'" + text + "' is not a number");
    if constexpr (std::is_floating_point_v<Number>)
        if (!beyondType && !std::isfinite(value))
            throw BadValue("'" + text + "' is not a finite number");
    if (beyondType || value < low || value > high)
        throw BadValue("'" + text + "' is out of range " + NumberText(low) + ".." +
                       NumberText(high));
    return value;
}

// Any number the type holds.
template <typename Number> Number ParseNumber(const std::string& text)
{
    return ParseInRange(text, std::numeric_limits<Number>::lowest(),
                        std::numeric_limits<Number>::max());
}
