/*
 * Converts file names between narrow bytes and wide text. With a 16-bit wchar_t both ways go
 * straight through the wide_text conversions. With a wider one each way walks the name in runs,
 * converting a valid stretch whole and then mapping a single odd unit by itself.
 */
#include "sysutils/wide_path.h"

#include "sysutils/wide_text.h"

#include <algorithm>
#include <iterator>
#include <utf8.h>

namespace
{

constexpr bool WideIsUtf16 = sizeof(wchar_t) == 2;

// The escapes stand for the bytes 0x80 to 0xFF: every byte below is ASCII, and valid.
constexpr wchar_t FirstEscape = 0xDC80;
constexpr wchar_t LastEscape = 0xDCFF;

} // namespace

std::wstring WidePath(std::string_view name)
{
    if constexpr (WideIsUtf16)
        return WidenUtf8(name);
    std::wstring wide;
    for (auto at = name.begin(); at != name.end();) {
        const auto invalid = utf8::find_invalid(at, name.end());
        utf8::utf8to32(at, invalid, std::back_inserter(wide));
        if (invalid == name.end())
            break;
        // Byte 0xE9 becomes 0xDC80 + 0xE9 - 0x80 = 0xDCE9. The cast to unsigned char keeps a
        // signed char from making the sum too low.
        wide += static_cast<wchar_t>(FirstEscape + static_cast<unsigned char>(*invalid) - 0x80);
        at = invalid + 1;
    }
    return wide;
}

std::string NarrowPath(std::wstring_view name)
{
    if constexpr (WideIsUtf16)
        return NarrowToUtf8(name);
    std::string narrow;
    for (auto at = name.begin(); at != name.end();) {
        const auto escape = std::find_if(
            at, name.end(), [](wchar_t unit) { return unit >= FirstEscape && unit <= LastEscape; });
        // Escapes are split off first, because NarrowToUtf8 would turn these lone surrogates into
        // U+FFFD.
        narrow += NarrowToUtf8(std::wstring_view(at, escape));
        if (escape == name.end())
            break;
        narrow += static_cast<char>(*escape - FirstEscape + 0x80);
        at = escape + 1;
    }
    return narrow;
}
