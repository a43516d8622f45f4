/*
 * Runs test code in forked children and changes what a process may do or see. RunInChild and
 * HoldingProcess each get their child's answer over a pipe. The functions that change user,
 * capabilities or mounts act on the calling process and last for its lifetime, so they belong
 * inside such a child.
 */
#include "tests/child_process.h"

#include <csignal>
#include <glob.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

std::string RunInChild(const std::function<std::string()>& trial)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string text = trial();
        const bool sent =
            write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(sent ? 0 : 1);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // pipe.
    close(ends[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    // Waiting comes after reading: a child whose text overfills the pipe blocks in write until
    // someone reads it.
    waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended with status " + std::to_string(status);
    return text;
}

HoldingProcess::HoldingProcess(const std::function<bool()>& take)
{
    int ready[2];
    if (pipe(ready) != 0)
        return;
    child = fork();
    if (child == 0) {
        for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
            if (fd != ready[1])
                close(fd);
        const char answer = take() ? 'y' : 'n';
        // After answering, the child sleeps with whatever it took until a signal ends it.
        if (write(ready[1], &answer, 1) == 1)
            pause();
        _exit(0);
    }
    // With this end closed, a child that dies before answering makes read return 0, and holding
    // stays false.
    close(ready[1]);
    char answer = 'n';
    holding = child > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
}

HoldingProcess::~HoldingProcess()
{
    End();
}

void HoldingProcess::End()
{
    // A second call does nothing, so the destructor may follow an explicit End.
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
    holding = false;
}

bool BecomeUser(uid_t user, gid_t group, const std::vector<gid_t>& groups)
{
    // The user changes last, since giving up root first would take away the right to set the
    // groups.
    return setgroups(groups.size(), groups.data()) == 0 && setgid(group) == 0 && setuid(user) == 0;
}

bool DropCapabilities()
{
    // Version 3 spreads the capability sets over two 32-bit elements; both are zeroed, which
    // clears the effective, permitted and inheritable sets.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

std::vector<std::string> SerialLines()
{
    std::vector<std::string> lines;
    glob_t found{};
    if (glob("/dev/ttyS*", 0, nullptr, &found) == 0)
        lines.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    return lines;
}

bool HideSerialLines(const std::vector<std::string>& lines, const char* comOne)
{
    // Making every mount private, recursively, keeps the binds below from spreading to the
    // system's own namespace.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    struct stat line {
    };
    // Device 1, 3 is /dev/null, so the check proves that the path now leads there.
    for (const std::string& path : lines)
        if (mount("/dev/null", path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            stat(path.c_str(), &line) != 0 || line.st_rdev != makedev(1, 3))
            return false;
    if (comOne == nullptr)
        return true;
    struct stat wanted {
    };
    // This bind comes after the others, so that it lies on top of the /dev/null put at ttyS0.
    return mount(comOne, "/dev/ttyS0", nullptr, MS_BIND, nullptr) == 0 &&
           stat("/dev/ttyS0", &line) == 0 && stat(comOne, &wanted) == 0 &&
           line.st_rdev == wanted.st_rdev;
}
