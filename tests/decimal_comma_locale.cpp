#include "tests/decimal_comma_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr const char* LocaleName = "ru_RU.UTF-8";

} // namespace

DecimalCommaLocale::DecimalCommaLocale()
{
    const std::string build =
        "localedef -i ru_RU -f UTF-8 " + folder / LocaleName + " > /dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        return;
    setenv("LOCPATH", folder.Path().c_str(), 1);
    std::setlocale(LC_ALL, LocaleName);
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

bool DecimalCommaLocale::InEffect() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", 1.5);
    return std::string(text) == "1,500";
}
