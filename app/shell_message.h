// Where the console says something about its command line: where a user who typed it looks.
#pragma once

#include <string_view>

// `text` ends with a line break; `error` for a refusal.
void TellCommandLineUser(std::string_view text, bool error);
