// The steady clock of the fuzz targets: the system's, moved ahead at the fuzzer's word. Only
// the monotonic clock moves; the wall clock, by which the fuzzer times itself, is left alone.
#pragma once

#include <chrono>

void MoveSteadyClock(std::chrono::milliseconds ahead);
