// Any bytes as a SCPI client sends them, cut into pieces as the network may: the lines read
// are the same as from the whole stream at once, none is longer than the bound, and each line
// names a command or none without fault; a number taken is finite.
#include "tools/lort/serve/scpi_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

bool SameLines(const std::vector<ScpiLine>& a, const std::vector<ScpiLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].overlong != b[i].overlong)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte cuts the rest into pieces of 1 to 16 bytes.
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    ScpiLineReader whole;
    const std::vector<ScpiLine> expected = whole.Feed(stream);
    ScpiLineReader pieces;
    std::vector<ScpiLine> lines;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        for (ScpiLine& line : pieces.Feed(stream.substr(at, piece)))
            lines.push_back(std::move(line));
    Check(SameLines(lines, expected));

    for (const ScpiLine& line : lines) {
        Check(line.text.size() <= LongestScpiLine);
        Check(!line.overlong || line.text.empty());
        Check(line.text.find('\n') == std::string::npos);
        if (const std::optional<ScpiCommand> command = ParseScpi(line.text)) {
            if (command->parameter) {
                Check(!command->parameter->empty());
                if (const std::optional<double> number = ScpiNumber(*command->parameter))
                    Check(std::isfinite(*number));
                ScpiBoolean(*command->parameter);
            }
        }
    }
    return 0;
}
