// The known name that a mistyped one was most likely meant to be, for a refusal to suggest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name nearest to `typed`: the only one it begins, or the one fewest typing slips away (a
// letter left out, added, changed, or two swapped), where that is close enough to be meant:
// one slip in a word of up to four letters, two in a longer one. Leading dashes are not
// counted as letters. Nothing when no name is that close.
std::optional<std::string> NearestName(std::string_view typed,
                                       const std::vector<std::string>& names);
