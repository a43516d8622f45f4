// The framework's completion of text typed into a drop-down combo box.
#include "platform/forms/layer.h"

bool TComboBox::Typing() const
{
    return typing;
}

namespace forms
{

std::optional<std::size_t> CompletionOf(const std::vector<std::string>& items,
                                        std::string_view text, bool typedAtEnd)
{
    if (!typedAtEnd)
        return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (BeginsCaseAside(items[i], text))
            return i;
    return std::nullopt;
}

} // namespace forms
