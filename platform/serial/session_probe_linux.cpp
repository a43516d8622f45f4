#include "platform/serial/session_probe_linux.h"

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr unsigned FirstPtySlaveMajor = 136; // the terminal ends of /dev/pts
constexpr unsigned LastPtySlaveMajor = 143;
constexpr unsigned LegacyPtySlaveMajor = 3; // /dev/ttyp0 and the like

enum ProbeStatus { Free = 0, Held = 1 };

// Runs in the child, which shares this process's memory until it exits: it makes system calls
// only and leaves by the system call itself, not by the C library's or a sanitizer's exit. A
// new session has no controlling terminal; TIOCSCTTY without force gives it this one unless
// another session holds it. The child's exit gives it up again: for a pseudo-terminal the
// kernel then only signals the child's own group.
int TakeTerminal(void* argument)
{
    const int fd = *static_cast<const int*>(argument);
    const bool taken = syscall(SYS_setsid) >= 0 && syscall(SYS_ioctl, fd, TIOCSCTTY, 0) == 0;
    syscall(SYS_exit, taken ? Free : Held);
    return Held;
}

} // namespace

bool IsPseudoTerminal(dev_t device)
{
    const unsigned majorNumber = major(device);
    return (majorNumber >= FirstPtySlaveMajor && majorNumber <= LastPtySlaveMajor) ||
           majorNumber == LegacyPtySlaveMajor;
}

bool IsHeldBySession(int fd)
{
    // The caller waits while the child runs, so the child's stack may stand in the caller's.
    alignas(16) char stack[16 * 1024];
    int argument = fd;
    const pid_t child =
        clone(TakeTerminal, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &argument);
    if (child < 0)
        return true;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return true;
    }
    return !WIFEXITED(status) || WEXITSTATUS(status) != Free;
}
