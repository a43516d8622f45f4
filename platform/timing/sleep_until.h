// Sleeping until a moment of the monotonic clock, ending as close after it as the system's
// timers allow: within a fraction of a millisecond, without the processor time of a busy wait.
#pragma once

#include <chrono>

// Returns at `moment` or just after it, also where a signal comes in between.
void SleepUntil(std::chrono::steady_clock::time_point moment);
