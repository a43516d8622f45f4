// Sleeping on POSIX: an absolute sleep on CLOCK_MONOTONIC, the clock steady_clock reads, so
// that no time is lost between reading the clock and going to sleep.
#include "platform/timing/system_sleep.h"

#include <cerrno>
#include <ctime>

// Linux wakes a sleeper within its timer slack, 50 µs, where the machine is idle.
const std::chrono::microseconds SystemWakeMargin{300};

void SleepUntilAbout(std::chrono::steady_clock::time_point moment)
{
    const auto since = moment.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec wake{static_cast<time_t>(seconds.count()),
                        static_cast<long>((since - seconds) / std::chrono::nanoseconds(1))};
    // A signal handled meanwhile ends the sleep early; the moment stays the same.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}
