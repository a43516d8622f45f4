// UTF-8 to and from the platform's wide text, as the serial layer's file names are wide.
#pragma once

#include <string>
#include <string_view>

// A sequence that is not valid UTF-8 becomes U+FFFD. A wchar_t of 16 bits holds a code point
// above U+FFFF as a surrogate pair; a surrogate without its pair becomes U+FFFD.
std::wstring WidenUtf8(std::string_view text);
std::string NarrowToUtf8(std::wstring_view text);
