#include "serial/round_trips.h"

#include <algorithm>

namespace
{

// What a trip's measure may miss: the sender's scheduling, and a timer's granularity.
constexpr std::uint32_t MarginMs = 10;
// However slow the network seems, a press with no reply ends within a few seconds.
constexpr std::uint32_t LongestMs = 2000;

} // namespace

void RoundTrips::Add(std::uint32_t milliseconds)
{
    trips[next] = milliseconds;
    next = (next + 1) % Kept;
}

std::uint32_t RoundTrips::Allowance() const
{
    return std::min(*std::max_element(trips.begin(), trips.end()) + MarginMs, LongestMs);
}
