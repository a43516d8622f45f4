// Where the running executable is, as Linux tells it.
#include "platform/forms/qt/widgets.h"

namespace forms_qt
{

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

} // namespace forms_qt
