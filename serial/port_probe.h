// Whether a port opens now, asked without taking it: for a list of ports that says which can
// be used.
#pragma once

#include "serial/open_failure.h"

#include <optional>
#include <string_view>

// Opens the port as the channel would and lets it go at once, with nothing sent and none of
// its settings changed. Nothing when it opened; else what failed and why.
std::optional<OpenFailure> PortRefusal(std::string_view portName);
