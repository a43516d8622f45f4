#include "tools/virtual_source/close_watch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

CloseWatch::CloseWatch(const std::string& path)
    : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    if (inotify_add_watch(descriptor, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        const int error = errno;
        close(descriptor);
        throw std::system_error(error, std::generic_category(), path);
    }
}

CloseWatch::~CloseWatch()
{
    close(descriptor);
}

void CloseWatch::Clear()
{
    // Which close it was does not matter, nor how many: the port is looked at once for all.
    alignas(inotify_event) char events[4096];
    while (read(descriptor, events, sizeof events) > 0) {
    }
}
