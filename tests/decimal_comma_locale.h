// Runs a test under Russian regional settings, whose decimal separator is a comma. On Linux
// the locale is built with localedef into a private folder, so no system locale is needed.
#pragma once

#include "tests/temporary_folder.h"

class DecimalCommaLocale
{
  public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // True once the C library formats 1.5 as "1,500": without it a test would pass falsely.
    bool InEffect() const;

  private:
    TemporaryFolder folder; // where Linux's locale is built
};
