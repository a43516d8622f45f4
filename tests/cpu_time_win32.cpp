/*
 * Adds kernel and user time, which Windows reports separately.
 */
#include "tests/cpu_time.h"

#include <windows.h>

double CpuSeconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    // Each in units of 100 ns.
    const auto seconds = [](const FILETIME& time) {
        // The cast comes before the shift to keep the high half: 1 there means 2^32 units, about
        // 429.5 s.
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}
