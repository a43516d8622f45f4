// UTF-8 to and from the platform's wide text, as the serial layer's file names are wide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A sequence that is not valid UTF-8 becomes U+FFFD. A wchar_t of 16 bits holds a code point
// above U+FFFF as a surrogate pair; a surrogate without its pair becomes U+FFFD.
std::wstring WidenUtf8(std::string_view text);
std::string NarrowToUtf8(std::wstring_view text);

// The words of a command line as the system gives them, wide, from the first after the
// program's name, in UTF-8: a system's narrow arguments are in its code page, which cannot hold
// every name.
std::vector<std::string> NarrowArguments(int count, wchar_t* const* words);
