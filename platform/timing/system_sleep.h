// The system's own sleep, in a file per system, for SleepUntil.
#pragma once

#include <chrono>

// How late the system's sleep may wake, at most, on an idle machine.
extern const std::chrono::microseconds SystemWakeMargin;

// Sleeps until about `moment`, returning at once if it has passed.
void SleepUntilAbout(std::chrono::steady_clock::time_point moment);
