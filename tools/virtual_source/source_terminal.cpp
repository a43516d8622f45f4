#include "tools/virtual_source/source_terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{

[[noreturn]] void ThrowLastError(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The console's end is made the owner's alone before it can be opened: where the system
// makes it writable by the group tty, any member could otherwise send the source a Пуск.
std::string UnlockedName(int master)
{
    char name[128];
    if (grantpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0 ||
        chmod(name, S_IRUSR | S_IWUSR) != 0 || unlockpt(master) != 0)
        ThrowLastError("pseudo-terminal set-up");
    return name;
}

int OpenConsoleEnd(const std::string& portName)
{
    // O_NOCTTY: the source must never become the line's controlling process.
    return open(portName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

} // namespace

SourceTerminal::SourceTerminal()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        ThrowLastError("posix_openpt");
    try {
        if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0)
            ThrowLastError("pseudo-terminal set-up");
        portName = UnlockedName(master);
        consoleEnd = OpenConsoleEnd(portName);
        if (consoleEnd < 0)
            ThrowLastError(portName);
    } catch (...) {
        close(master);
        throw;
    }
}

SourceTerminal::~SourceTerminal()
{
    close(consoleEnd);
    close(master);
}

void SourceTerminal::ReopenConsoleEnd()
{
    close(consoleEnd);
    consoleEnd = OpenConsoleEnd(portName);
}
