#include "tools/command_line/nearest_name.h"

#include <algorithm>

namespace
{

constexpr std::size_t ShortWord = 4;

std::string_view WithoutDashes(std::string_view name)
{
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

// Letters left out, added or changed, and neighbours swapped, that turn one text into the
// other: the optimal string alignment distance.
std::size_t Slips(std::string_view a, std::string_view b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::optional<std::string> NearestName(std::string_view typed,
                                       const std::vector<std::string>& names)
{
    const std::string_view word = WithoutDashes(typed);
    if (word.empty())
        return std::nullopt;
    // "--addr" is meant for "--address" however many letters it leaves off, where no other
    // name begins so.
    const auto begun = [word](const std::string& name) {
        return WithoutDashes(name).starts_with(word);
    };
    if (std::count_if(names.begin(), names.end(), begun) == 1)
        return *std::find_if(names.begin(), names.end(), begun);
    const std::size_t allowed = word.size() <= ShortWord ? 1 : 2;
    std::optional<std::string> nearest;
    std::size_t fewest = allowed + 1;
    for (const std::string& name : names) {
        const std::size_t slips = Slips(word, WithoutDashes(name));
        if (slips < fewest) {
            fewest = slips;
            nearest = name;
        }
    }
    return nearest;
}
