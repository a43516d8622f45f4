/*
 * Hands out faults from a list of quotas and draws bit flips from a seeded generator. Each
 * TakeFault call uses up one reply of a counted quota, so it is called once per reply.
 */
#include "tools/virtual_source/fault_plan.h"

FaultPlan::FaultPlan(const FaultSettings& settings)
    : quotas(settings.faults), corruptRate(settings.corruptRate),
      seed(settings.seed.value_or(std::random_device{}())), random(seed)
{
}

std::optional<FaultKind> FaultPlan::TakeFault()
{
    for (FaultQuota& quota : quotas) {
        if (quota.count && *quota.count == 0)
            continue;
        if (quota.count)
            --*quota.count;
        // A reply let through as it is carries no fault.
        if (quota.kind == FaultKind::None)
            return std::nullopt;
        return quota.kind;
    }
    return std::nullopt;
}

std::optional<std::size_t> FaultPlan::DrawFlippedBit(std::size_t length)
{
    // Length 0 must stop here: length * 8 - 1 would wrap round.
    if (length == 0 || !std::bernoulli_distribution(corruptRate)(random))
        return std::nullopt;
    return std::uniform_int_distribution<std::size_t>(0, length * 8 - 1)(random);
}
