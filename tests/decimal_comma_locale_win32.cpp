// Russian settings on Windows, which has them built in.
#include "tests/decimal_comma_locale.h"

#include <clocale>

DecimalCommaLocale::DecimalCommaLocale()
{
    std::setlocale(LC_ALL, "Russian");
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    std::setlocale(LC_ALL, "C");
}
