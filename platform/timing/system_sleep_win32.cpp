// Sleeping on Windows: a waitable timer, of high resolution where Windows has it (10 1803 and
// later), else with the system's timer at 1 ms for the process.
#include "platform/timing/system_sleep.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace
{

HANDLE Timer()
{
    static const HANDLE timer = [] {
        const HANDLE made = CreateWaitableTimerExW(
            nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (made != nullptr)
            return made;
        timeBeginPeriod(1);
        return CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }();
    return timer;
}

} // namespace

// A timer at 1 ms wakes up to a period late.
const std::chrono::microseconds SystemWakeMargin{1500};

void SleepUntilAbout(std::chrono::steady_clock::time_point moment)
{
    const auto sleep = moment - std::chrono::steady_clock::now();
    if (sleep <= std::chrono::steady_clock::duration::zero())
        return;
    LARGE_INTEGER due;
    // Negative: relative, in units of 100 ns.
    due.QuadPart =
        -std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(
             sleep)
             .count();
    if (SetWaitableTimer(Timer(), &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(Timer(), INFINITE);
}
