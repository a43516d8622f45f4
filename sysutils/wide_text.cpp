#include "sysutils/wide_text.h"

#include <iterator>
#include <utf8.h>

namespace
{

constexpr char32_t ReplacementCharacter = 0xFFFD;
// A wchar_t of 16 bits (Windows) holds a code point above U+FFFF as a surrogate pair.
constexpr bool WideIsUtf16 = sizeof(wchar_t) == 2;

constexpr bool IsSurrogate(char32_t code)
{
    return code >= 0xD800 && code <= 0xDFFF;
}

void AppendWide(std::wstring& wide, char32_t code)
{
    if (WideIsUtf16 && code > 0xFFFF) {
        code -= 0x10000;
        wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
        wide.push_back(static_cast<wchar_t>(code));
    }
}

// The code point that starts at text[at], and how many wide characters it takes.
std::pair<char32_t, std::size_t> CodeAt(std::wstring_view text, std::size_t at)
{
    const auto first = static_cast<char32_t>(text[at]);
    if (WideIsUtf16 && first >= 0xD800 && first <= 0xDBFF && at + 1 < text.size()) {
        const auto second = static_cast<char32_t>(text[at + 1]);
        if (second >= 0xDC00 && second <= 0xDFFF)
            return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 2};
    }
    if (first > 0x10FFFF || IsSurrogate(first))
        return {ReplacementCharacter, 1};
    return {first, 1};
}

} // namespace

std::wstring WidenUtf8(std::string_view text)
{
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid),
                          ReplacementCharacter);
    std::wstring wide;
    for (auto at = valid.begin(); at != valid.end();)
        AppendWide(wide, static_cast<char32_t>(utf8::next(at, valid.end())));
    return wide;
}

std::string NarrowToUtf8(std::wstring_view text)
{
    std::string narrow;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = CodeAt(text, at);
        utf8::append(code, std::back_inserter(narrow));
        at += length;
    }
    return narrow;
}
