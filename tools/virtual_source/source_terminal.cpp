#include "tools/virtual_source/source_terminal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// Whether a process other than this one has the device open, as far as this user may see.
bool OpenedElsewhere(dev_t device)
{
    namespace fs = std::filesystem;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::string pid = process->path().filename().string();
        const bool isProcess =
            std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); });
        if (pid == self || !isProcess)
            continue;
        std::error_code unreadable;
        for (fs::directory_iterator fd(process->path() / "fd", unreadable), last;
             !unreadable && fd != last; fd.increment(unreadable)) {
            struct stat opened {
            };
            if (stat(fd->path().c_str(), &opened) == 0 && S_ISCHR(opened.st_mode) &&
                opened.st_rdev == device)
                return true;
        }
    }
    return false;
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

bool SourceTerminal::ReleaseAbandonedPort()
{
    int exclusive = 0;
    if (ioctl(consoleEnd, TIOCGEXCL, &exclusive) != 0 || !exclusive)
        return false;
    // A console that holds the port holds its lock too.
    if (flock(consoleEnd, LOCK_EX | LOCK_NB) != 0)
        return true;
    flock(consoleEnd, LOCK_UN);
    struct stat line {
    };
    // A program that keeps others out by the flag alone still holds it while it has the port.
    if (fstat(consoleEnd, &line) == 0 && !OpenedElsewhere(line.st_rdev))
        ioctl(consoleEnd, TIOCNXCL);
    return false;
}

void SourceTerminal::ReopenConsoleEnd()
{
    close(consoleEnd);
    consoleEnd = OpenConsoleEnd(portName);
}
