// Text as lines, for tests that read what a program wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of a text, without their line breaks; a last line without one counts too.
std::vector<std::string> LinesOf(std::string_view text);

// The lines a terminal shows for what was written to it: a carriage return goes back to the
// line's start, and what follows writes over what is there. Blank lines are left out.
std::vector<std::string> ShownOnATerminal(std::string_view written);
