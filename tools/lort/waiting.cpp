/*
 * Sleeps in short steps, so that a stop signal is noticed well before a distant moment comes.
 */
#include "tools/lort/waiting.h"

#include "platform/timing/sleep_until.h"
#include "tools/lort/system.h"

#include <thread>

namespace
{

// A stop signal is looked for this often while waiting.
constexpr auto StopLook = std::chrono::milliseconds(50);

} // namespace

bool WaitUnlessStopped(std::chrono::steady_clock::time_point moment)
{
    while (!StopSignalCaught()) {
        // Measured anew each round: a moment 120 ms away takes about two looks, then SleepUntil
        // for the rest.
        const auto left = moment - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        if (left > StopLook)
            std::this_thread::sleep_for(StopLook);
        else
            SleepUntil(moment);
    }
    return false;
}
