/*
 * Puts terminals into the situations the tests need: owned by a session, or listed as a kernel
 * console.
 */
#include "tests/terminal_user.h"

#include "platform/serial/refused_terminals_linux.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

int TakeAsControllingTerminal(const std::string& path)
{
    // TIOCSCTTY works only for a session leader that has no controlling terminal yet, and setsid
    // makes the caller one, so it must come first.
    if (setsid() < 0)
        return -1;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0 && ioctl(fd, TIOCSCTTY, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

HoldingProcess ShellIn(const std::string& path)
{
    return HoldingProcess([&path] { return TakeAsControllingTerminal(path) >= 0; });
}

bool SameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

void ListAsKernelConsole(const std::string& path, const std::string& consolesFile)
{
    struct stat line {
    };
    stat(path.c_str(), &line);
    // The stream is a temporary, closed at the end of this statement, so the list is on disk
    // before the serial layer is pointed at it.
    std::ofstream(consolesFile) << "ttyS0                -W- (EC  p a)    " << major(line.st_rdev)
                                << ":" << minor(line.st_rdev) << "\n";
    SetKernelConsolesFile(consolesFile);
}
