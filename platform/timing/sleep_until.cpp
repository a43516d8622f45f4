#include "platform/timing/sleep_until.h"

#include "platform/timing/system_sleep.h"

void SleepUntil(std::chrono::steady_clock::time_point moment)
{
    // The system's sleep wakes a little late, and more so on a busy machine, where a woken
    // thread waits for a processor: it is set to wake early, and the last stretch, at most
    // that margin, is waited out on the clock.
    SleepUntilAbout(moment - SystemWakeMargin);
    while (std::chrono::steady_clock::now() < moment) {
    }
}
