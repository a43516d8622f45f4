#include "tools/lort/progress_line.h"

#include <cstdio>

void ProgressLine::Show(const std::string& text)
{
    // Blanks over what is left of a longer line before.
    const std::string blanks(shown > text.size() ? shown - text.size() : 0, ' ');
    std::fprintf(stderr, "\r%s%s", text.c_str(), blanks.c_str());
    std::fflush(stderr);
    shown = text.size();
}

void ProgressLine::Clear()
{
    if (shown == 0)
        return;
    std::fprintf(stderr, "\r%s\r", std::string(shown, ' ').c_str());
    std::fflush(stderr);
    shown = 0;
}
