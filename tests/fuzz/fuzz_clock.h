// The steady clock of the fuzz targets: the system's, moved ahead at the fuzzer's word, and by
// every sleep of the program, which returns at once. Only the monotonic clock moves; the wall
// clock, by which the fuzzer times itself, is left alone.
#pragma once

#include <chrono>

void MoveSteadyClock(std::chrono::milliseconds ahead);
// How far the clock has been moved since the program began: the time the program would have
// waited. Unlike the time the clock shows, it leaves out how long the program itself took,
// which a loaded machine may stretch.
std::chrono::milliseconds SteadyClockMoved();
