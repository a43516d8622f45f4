#include "tests/device_opens.h"

#include <cstddef>
#include <sys/inotify.h>
#include <unistd.h>

// The kernel merges an event with an unread one just like it, so closes are watched too: an
// open then never follows an unread open.
DeviceOpens::DeviceOpens(const std::string& path) : watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
}

DeviceOpens::~DeviceOpens()
{
    close(watch);
}

int DeviceOpens::Count()
{
    alignas(inotify_event) char events[4096];
    for (ssize_t length; (length = read(watch, events, sizeof events)) > 0;)
        for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            count += (event->mask & IN_OPEN) ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    return count;
}
