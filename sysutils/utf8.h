// Where a character of UTF-8 text begins.
#pragma once

// Whether the byte begins a character: every byte does but the continuation bytes 10xxxxxx
// that follow a character's first.
constexpr bool BeginsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}
