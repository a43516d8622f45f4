// UTF-8 to and from the platform's wide text, as the serial layer's file names are wide.
#pragma once

#include <string>
#include <string_view>

// A byte that does not start a valid UTF-8 sequence becomes U+FFFD.
std::wstring WidenUtf8(std::string_view text);
std::string NarrowToUtf8(std::wstring_view text);
