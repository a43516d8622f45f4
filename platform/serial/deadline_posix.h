// When a wait of the serial layer ends, on the monotonic clock. A read or a write is bounded
// by the time-outs that SetCommTimeouts gave the handle, and every wait in it by the earlier
// of its deadlines, recomputed after each wake-up.
#pragma once

#include "platform/serial/serial_layer.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

class Deadline
{
  public:
    using Clock = std::chrono::steady_clock;

    // No limit: the wait lasts until what it waits for comes.
    Deadline() = default;

    // `milliseconds` after `start`; zero is no limit, as a zero time-out is on Windows.
    static Deadline After(Clock::time_point start, std::uint64_t milliseconds);
    // The total time-out of a transfer of `count` bytes that begins at `start`: `multiplier`
    // per byte and `constant` on top, no limit when that comes to zero.
    static Deadline ForTransfer(Clock::time_point start, DWORD multiplier, DWORD constant,
                                DWORD count);
    // Whichever of the two comes first; no limit only where neither has one.
    static Deadline Earlier(const Deadline& a, const Deadline& b);

    bool PassedAt(Clock::time_point now) const;
    // The time left at `now`, as ppoll() takes it: none for no limit, zero once passed.
    std::optional<timespec> LeftAt(Clock::time_point now) const;

  private:
    explicit Deadline(Clock::time_point at) : at(at) {}

    std::optional<Clock::time_point> at;
};
