/*
 * Turns millisecond time-outs into points on the steady clock and back into the time left, with an
 * empty optional standing for no limit throughout.
 */
#include "platform/serial/deadline_posix.h"

#include <algorithm>

Deadline Deadline::After(Clock::time_point start, std::uint64_t milliseconds)
{
    if (milliseconds == 0)
        return {};
    return Deadline(start + std::chrono::milliseconds(milliseconds));
}

Deadline Deadline::ForTransfer(Clock::time_point start, DWORD multiplier, DWORD constant,
                               DWORD count)
{
    // In 64 bits: a long transfer at a large multiplier passes what 32 bits hold.
    return After(start, std::uint64_t{multiplier} * count + constant);
}

Deadline Deadline::Earlier(const Deadline& a, const Deadline& b)
{
    if (!a.at)
        return b;
    if (!b.at)
        return a;
    return Deadline(std::min(*a.at, *b.at));
}

bool Deadline::PassedAt(Clock::time_point now) const
{
    // A deadline equal to `now` has already passed; one without a limit never does.
    return at && *at <= now;
}

std::optional<timespec> Deadline::LeftAt(Clock::time_point now) const
{
    if (!at)
        return std::nullopt;
    // Clamped at zero, as ppoll() rejects a negative time. With 1500 ms left, the result is 1 s
    // and 500,000,000 ns.
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(*at - now, Clock::duration::zero()));
    return timespec{static_cast<time_t>(left.count() / 1'000'000'000),
                    static_cast<long>(left.count() % 1'000'000'000)};
}
