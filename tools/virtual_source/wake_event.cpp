#include "tools/virtual_source/wake_event.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

WakeEvent::WakeEvent() : descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeEvent::~WakeEvent()
{
    close(descriptor);
}

void WakeEvent::Notify()
{
    const std::uint64_t one = 1;
    // The only failure is a counter already near its limit, which is readable anyway.
    [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof one);
}

void WakeEvent::Clear()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(descriptor, &count, sizeof count);
}
