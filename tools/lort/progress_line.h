// The line of standard error that says how a long command goes, written over in place, for a
// terminal; a caller shows it only where ErrorsGoToATerminal().
#pragma once

#include <cstddef>
#include <string>

class ProgressLine
{
  public:
    void Show(const std::string& text);
    // Blanks the line out, so that what is written next stands alone.
    void Clear();

  private:
    std::size_t shown = 0;
};
