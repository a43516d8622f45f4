// Russian settings on Linux: the locale is built with localedef into the test's own folder.
#include "tests/decimal_comma_locale.h"

#include <clocale>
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
