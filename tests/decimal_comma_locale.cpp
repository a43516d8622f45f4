/*
 * Judges the locale by what snprintf prints, not by its name.
 */
#include "tests/decimal_comma_locale.h"

#include <cstdio>
#include <string>

bool DecimalCommaLocale::InEffect() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", 1.5);
    return std::string(text) == "1,500";
}
