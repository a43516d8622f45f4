// The program's command line: the source's settings, its faults, and where to link the port.
#pragma once

#include "tools/virtual_source/virtual_source.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

struct Options {
    VirtualSourceSettings settings;
    std::optional<std::string> linkPath;
    bool help = false;
};

struct OptionError {
    std::string message;
};

// `arguments` leaves out the program's name.
std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& arguments);

std::string HelpText();
