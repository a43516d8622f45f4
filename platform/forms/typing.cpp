// What kind of change an edit of a combo box's text is: a step of typing, or a whole text.
#include "platform/forms/layer.h"

namespace forms
{

bool TypedStep(std::string_view before, std::string_view after)
{
    const auto mismatch = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    const std::size_t kept = static_cast<std::size_t>(mismatch.first - before.begin());
    std::size_t keptAtEnd = 0;
    while (keptAtEnd < before.size() - kept && keptAtEnd < after.size() - kept &&
           before[before.size() - 1 - keptAtEnd] == after[after.size() - 1 - keptAtEnd])
        ++keptAtEnd;
    const std::string_view inserted = after.substr(kept, after.size() - kept - keptAtEnd);
    // Characters are counted by the bytes that begin one in UTF-8.
    const auto characters = std::count_if(inserted.begin(), inserted.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    });
    return characters <= 1;
}

} // namespace forms
