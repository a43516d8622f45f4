/*
 * Reads the clock that sums processor time over all the process's threads.
 */
#include "tests/cpu_time.h"

#include <time.h>

double CpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}
