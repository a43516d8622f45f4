// The box that tells the operator a port cannot be opened, shown by the window framework.
#pragma once

#include <string_view>

void ShowPortWarningBox(std::string_view text, std::string_view caption);
