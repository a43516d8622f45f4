// File names between the narrow text of the port channel and the wide names of the serial
// layer. On Windows names are UTF-16, as WidenUtf8 makes them. On Linux a name is bytes, of
// which any but '/' and NUL may stand in it: a byte that is no part of valid UTF-8 is carried
// in the wide name as U+DC80 plus its value, a lone surrogate that no text holds, and made the
// same byte again on the way back, so that every name passes unchanged.
#pragma once

#include <string>
#include <string_view>

std::wstring WidePath(std::string_view name);
std::string NarrowPath(std::wstring_view name);
