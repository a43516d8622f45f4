// Where the running executable is, as Linux tells it.
#include "platform/forms/qt/widgets.h"

#include <climits>
#include <unistd.h>

namespace forms_qt
{

std::string ExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

} // namespace forms_qt
