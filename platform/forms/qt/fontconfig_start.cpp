#include "platform/forms/qt/fontconfig_start.h"

#include <fontconfig/fontconfig.h>
#include <locale.h>
#include <system_error>

namespace forms_qt
{

namespace
{

// Fontconfig reads the numbers in its configuration through the locale, which Qt's start may
// set meanwhile: Qt's GTK platform theme starts GTK, which sets it. The C locale, the thread's
// own, is one that nothing changes, and the one fontconfig's files are written in.
void ReadFontconfigFiles()
{
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (cLocale)
        uselocale(cLocale);
    FcInit();
    if (cLocale) {
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(cLocale);
    }
}

} // namespace

std::jthread StartFontconfig()
{
    try {
        return std::jthread(ReadFontconfigFiles);
    } catch (const std::system_error&) {
        return {};
    }
}

} // namespace forms_qt
