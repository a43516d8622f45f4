// Text as lines, for tests that read what a program wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of a text, without their line breaks; a last line without one counts too.
std::vector<std::string> LinesOf(std::string_view text);
