// Whether a port opens now, asked without taking it: for a list of ports that says which can
// be used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Opens the port as the channel would and lets it go at once, with nothing sent and none of
// its settings changed. Nothing when it opened; else the warning box's second line, the
// device tried and why it did not open.
std::optional<std::string> PortRefusal(std::string_view portName);
