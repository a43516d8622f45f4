// What a memo does the same on every system: its lines' index check, and its end.
#include "platform/forms/layer.h"

#include <string>

TMemo::~TMemo()
{
    delete Lines;
}

namespace forms
{

void MemoLines::Add(std::string_view Line)
{
    const std::string text = MemoText(memo);
    // Typed text may leave the last line open.
    std::string added = text.empty() || text.ends_with('\n') ? "" : "\n";
    added += Line;
    added += '\n';
    AppendToMemo(memo, added);
}

int MemoLines::Count() const
{
    return static_cast<int>(Split().size());
}

std::string MemoLines::Strings(int Index) const
{
    const std::vector<std::string> lines = Split();
    if (Index < 0 || Index >= static_cast<int>(lines.size()))
        throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
    return lines[static_cast<std::size_t>(Index)];
}

std::vector<std::string> MemoLines::Split() const
{
    const std::string text = MemoText(memo);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace forms
