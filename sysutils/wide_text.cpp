#include "sysutils/wide_text.h"

#include <iterator>
#include <utf8.h>

namespace
{

constexpr char32_t ReplacementCharacter = 0xFFFD;
// A wchar_t of 16 bits (Windows) is UTF-16, of 32 bits (Linux) UTF-32.
constexpr bool WideIsUtf16 = sizeof(wchar_t) == 2;

constexpr bool IsLeadSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsTrailSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The wide text with every unit that is no character in it, a surrogate without its pair or
// a value beyond Unicode, made U+FFFD, so that the library takes it whole.
std::wstring WithCharactersOnly(std::wstring_view text)
{
    std::wstring clean(text);
    for (std::size_t at = 0; at < clean.size(); ++at) {
        const auto unit = static_cast<char32_t>(clean[at]);
        const bool pair = WideIsUtf16 && IsLeadSurrogate(unit) && at + 1 < clean.size() &&
                          IsTrailSurrogate(static_cast<char32_t>(clean[at + 1]));
        if (pair)
            ++at;
        else if (IsLeadSurrogate(unit) || IsTrailSurrogate(unit) || unit > 0x10FFFF)
            clean[at] = static_cast<wchar_t>(ReplacementCharacter);
    }
    return clean;
}

} // namespace

std::wstring WidenUtf8(std::string_view text)
{
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid),
                          ReplacementCharacter);
    std::wstring wide;
    if constexpr (WideIsUtf16)
        utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    else
        utf8::utf8to32(valid.begin(), valid.end(), std::back_inserter(wide));
    return wide;
}

std::string NarrowToUtf8(std::wstring_view text)
{
    const std::wstring clean = WithCharactersOnly(text);
    std::string narrow;
    if constexpr (WideIsUtf16)
        utf8::utf16to8(clean.begin(), clean.end(), std::back_inserter(narrow));
    else
        utf8::utf32to8(clean.begin(), clean.end(), std::back_inserter(narrow));
    return narrow;
}

std::vector<std::string> NarrowArguments(int count, wchar_t* const* words)
{
    std::vector<std::string> arguments;
    for (int i = 1; words != nullptr && i < count; ++i)
        arguments.push_back(NarrowToUtf8(words[i]));
    return arguments;
}
