#include "tests/fuzz/fuzz_clock.h"

#include "platform/timing/system_sleep.h"

#include <atomic>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

std::atomic<long long> aheadNs{0};

} // namespace

void MoveSteadyClock(std::chrono::milliseconds ahead)
{
    aheadNs += std::chrono::nanoseconds(ahead).count();
}

std::chrono::milliseconds SteadyClockMoved()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(aheadNs.load()));
}

// Takes the place of the C library's, for std::chrono::steady_clock and every other reader of
// the monotonic clock in the program.
extern "C" int clock_gettime(clockid_t clock, timespec* time)
{
    const int result = static_cast<int>(syscall(SYS_clock_gettime, clock, time));
    if (result != 0 || clock != CLOCK_MONOTONIC)
        return result;
    constexpr long long PerSecond = 1'000'000'000;
    const long long ns = time->tv_nsec + aheadNs.load();
    time->tv_sec += static_cast<time_t>(ns / PerSecond);
    time->tv_nsec = static_cast<long>(ns % PerSecond);
    return result;
}

// The system's sleep, for SleepUntil: the clock is moved to the moment, exactly.
const std::chrono::microseconds SystemWakeMargin{0};

void SleepUntilAbout(std::chrono::steady_clock::time_point moment)
{
    const auto left = moment - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero())
        MoveSteadyClock(std::chrono::ceil<std::chrono::milliseconds>(left));
}
