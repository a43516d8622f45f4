#include "tests/terminal_user.h"

#include "platform/winapi/refused_terminals_linux.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

int TakeAsControllingTerminal(const std::string& path)
{
    if (setsid() < 0)
        return -1;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0 && ioctl(fd, TIOCSCTTY, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TerminalUser::TerminalUser(const std::string& path)
{
    int ready[2];
    if (pipe(ready) != 0)
        return;
    child = fork();
    if (child == 0) {
        close(ready[0]);
        const char taken = TakeAsControllingTerminal(path) >= 0 ? 'y' : 'n';
        if (write(ready[1], &taken, 1) == 1)
            pause();
        _exit(0);
    }
    close(ready[1]);
    char taken = 'n';
    holding = child > 0 && read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
}

TerminalUser::~TerminalUser()
{
    LetGo();
}

void TerminalUser::LetGo()
{
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
    holding = false;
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
    std::ofstream(consolesFile) << "ttyS0                -W- (EC  p a)    " << major(line.st_rdev)
                                << ":" << minor(line.st_rdev) << "\n";
    SetKernelConsolesFile(consolesFile);
}
