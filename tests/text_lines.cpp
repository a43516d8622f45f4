/*
 * Splits text at line breaks, or replays it as a terminal would.
 */
#include "tests/text_lines.h"

#include <algorithm>

std::vector<std::string> LinesOf(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        // Without a further break find gives npos, which min turns into the text's end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ShownOnATerminal(std::string_view written)
{
    std::vector<std::string> shown{""};
    std::size_t column = 0;
    for (const char c : written) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            shown.emplace_back();
            column = 0;
        } else {
            std::string& line = shown.back();
            // After "100%\r5" the column is 0, so the line becomes "500%".
            if (column < line.size())
                line[column] = c;
            else
                line.push_back(c);
            ++column;
        }
    }
    // A line of spaces alone gives npos + 1, which is 0, and is emptied, then dropped below.
    for (std::string& line : shown)
        line.erase(line.find_last_not_of(' ') + 1);
    std::erase(shown, "");
    return shown;
}
