// How the port channel warns the operator that a port cannot be opened. The console puts
// the window framework's message box here; until it does, the warning goes nowhere.
#pragma once

#include <functional>
#include <string_view>

using PortWarningBox = std::function<void(std::string_view text, std::string_view caption)>;

extern PortWarningBox ShowPortWarning;
