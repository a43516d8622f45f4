// Waiting for the moment of the next exchange, cut short by a stop signal.
#pragma once

#include <chrono>

// Waits until the moment; false if a stop signal came first. The last stretch is slept to the
// moment itself, which a plain sleep on Windows would overshoot by up to a timer tick.
bool WaitUnlessStopped(std::chrono::steady_clock::time_point moment);
