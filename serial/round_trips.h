// The network's round trip as a line has last measured it, and the time it adds to a read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class RoundTrips
{
  public:
    void Add(std::uint32_t milliseconds);
    // How much later than on a local line a reply may come: the longest of the recent round
    // trips, so that a trip slowed by the network's jitter is waited for too, and a margin.
    std::uint32_t Allowance() const;

  private:
    // Enough trips that jitter shows in them, few enough that a network that has become
    // faster soon shortens the wait of a silent source again.
    static constexpr std::size_t Kept = 8;
    std::array<std::uint32_t, Kept> trips{};
    std::size_t next = 0;
};
