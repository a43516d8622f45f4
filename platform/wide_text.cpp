/*
 * Converts between UTF-8 and wide strings without ever reporting an error: whatever cannot be
 * converted becomes U+FFFD. Decoding takes a sequence's length from its lead byte, checks the
 * bytes behind it and then steps forward, by at least one byte, so the loop ends on any input.
 * Encoding picks the number of bytes from the size of each code. Empty text gives empty text.
 */
#include "platform/wide_text.h"

namespace
{

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Length of the sequence that a lead byte starts, 0 for a byte that cannot lead.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start a two-byte form of a code below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Decodes one sequence of `length` bytes, or returns the replacement for a malformed one.
char32_t DecodeSequence(std::string_view bytes, std::size_t length)
{
    static constexpr unsigned char LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // The least code that needs each length, indexed like LeadMask. It refuses overlong forms: E0
    // 80 80 decodes to 0, below 0x800.
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t code = static_cast<unsigned char>(bytes[0]) & LeadMask[length];
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80)
            return ReplacementCharacter;
        // E2 82 AC goes 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < Smallest[length] || code > 0x10FFFF || surrogate)
        return ReplacementCharacter;
    return code;
}

} // namespace

std::wstring WidenUtf8(std::string_view text)
{
    std::wstring wide;
    while (!text.empty()) {
        std::size_t length = SequenceLength(static_cast<unsigned char>(text[0]));
        // DecodeSequence reads `length` bytes unchecked, so a sequence cut off by the end of the
        // text must be caught here.
        if (length == 0 || length > text.size()) {
            wide.push_back(ReplacementCharacter);
            text.remove_prefix(1);
            continue;
        }
        const char32_t code = DecodeSequence(text, length);
        // Skipping one byte keeps what follows a broken lead: E2 41 42 gives U+FFFD, then A and B.
        if (code == ReplacementCharacter)
            length = 1;
        wide.push_back(static_cast<wchar_t>(code));
        text.remove_prefix(length);
    }
    return wide;
}

std::string NarrowToUtf8(std::wstring_view text)
{
    std::string narrow;
    for (wchar_t c : text) {
        auto code = static_cast<char32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = ReplacementCharacter;
        if (code < 0x80) {
            narrow.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            narrow.push_back(static_cast<char>(0xC0 | (code >> 6)));
            narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            narrow.push_back(static_cast<char>(0xE0 | (code >> 12)));
            narrow.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            narrow.push_back(static_cast<char>(0xF0 | (code >> 18)));
            narrow.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return narrow;
}
