// A text too wide for its box, shown with an ellipsis in its middle.
#include "platform/forms/layer.h"
#include "sysutils/utf8.h"

namespace forms
{

namespace
{

constexpr std::string_view Ellipsis = "…";

// The start is given at most a quarter of the room, the end the rest: the first character
// already tells a path from a COM name or a server's ("/", "C", "r", "s").
constexpr int StartShareDivisor = 4;

} // namespace

std::string ElidedInTheMiddle(std::string_view text, int width,
                              const std::function<int(std::string_view)>& widthOf)
{
    if (widthOf(text) <= width)
        return std::string(text);
    std::vector<std::size_t> starts = CharacterStarts(text);
    starts.push_back(text.size()); // where a character after the last would begin
    const std::size_t characters = starts.size() - 1;
    const int room = width - widthOf(Ellipsis);
    std::size_t head = 1;
    while (head + 1 < characters &&
           widthOf(text.substr(0, starts[head + 1])) <= room / StartShareDivisor)
        ++head;
    const std::string startAndEllipsis =
        std::string(text.substr(0, starts[head])) + std::string(Ellipsis);
    // Each end is measured with the start, as the text is drawn: kerning and rounding make the
    // pieces of a text measure less than the whole.
    const auto keeping = [&](std::size_t tail) {
        return startAndEllipsis + std::string(text.substr(starts[characters - tail]));
    };
    std::size_t tail = 0; // characters of the end kept
    while (head + tail + 1 < characters && widthOf(keeping(tail + 1)) <= width)
        ++tail;
    return keeping(tail);
}

} // namespace forms
