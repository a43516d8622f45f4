// Which reply gets which fault: a list of faults, each for a number of replies, taken in the
// order given, and random bit flips at a set rate from a seed that can be given again.
#pragma once

#include "tools/virtual_source/fault_kind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

struct FaultQuota {
    FaultKind kind;
    std::optional<unsigned> count; // nothing: every reply
};

struct FaultSettings {
    std::vector<FaultQuota> faults;
    double corruptRate = 0.0;
    std::optional<std::uint32_t> seed; // nothing: a random one
};

class FaultPlan
{
  public:
    explicit FaultPlan(const FaultSettings& settings);

    // The fault for the next reply: the first one listed that has replies left.
    std::optional<FaultKind> TakeFault();

    // The bit, counted from the first byte's lowest, that corruption flips in the next reply
    // of `length` bytes, or nothing when the draw spares it.
    std::optional<std::size_t> DrawFlippedBit(std::size_t length);

    // The seed in use, so that a run can be repeated.
    std::uint32_t Seed() const { return seed; }

  private:
    std::vector<FaultQuota> quotas;
    double corruptRate;
    std::uint32_t seed;
    std::mt19937 random;
};
