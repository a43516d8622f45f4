// Where the characters of UTF-8 text begin.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Whether the byte begins a character: every byte does but the continuation bytes 10xxxxxx
// that follow a character's first.
constexpr bool BeginsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// Where each character of the text begins, by its byte offset.
inline std::vector<std::size_t> CharacterStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (BeginsCharacter(text[i]))
            starts.push_back(i);
    return starts;
}
