/*
 * Decides each step of a ramp from the reading before it. Checked must come first, as it sets the
 * starting voltage and the direction; Pressed then takes the result of each press asked for,
 * measures the step and passes on to Decide, which asks for another press or ends the ramp. Once
 * an answer says the ramp is over, no further call is expected.
 */
#include "ramp/ramp.h"

#include <algorithm>
#include <cmath>

namespace
{

// Readings are decoded from counts into doubles: two that should be equal may differ in their
// last bits, which must not decide a step.
constexpr double Epsilon = 1e-9;

// A move of 0.5 kV at 0.25 kV per second takes 2 s. The rate must be above zero.
RampClock::duration Pace(double kv, double rateKvPerSecond)
{
    return std::chrono::duration_cast<RampClock::duration>(
        std::chrono::duration<double>(kv / rateKvPerSecond));
}

} // namespace

Ramp::Ramp(const RampPlan& plan) : plan(plan), lastStepKv(plan.stepKv), largestStepKv(plan.stepKv)
{
}

double Ramp::ToleranceKv() const
{
    if (plan.toleranceKv)
        return *plan.toleranceKv;
    return lastStepKv ? *lastStepKv / 10.0 : DefaultToleranceKv;
}

RampNext Ramp::Checked(std::optional<double> reading, RampClock::time_point when)
{
    pressed.reset();
    // A check moves nothing, so there is no pace to wait out.
    paceEnds = when;
    if (!reading)
        return End(RampEnd::Lost);
    kv = reading;
    if (plan.maxKv && *kv > *plan.maxKv + Epsilon)
        return End(RampEnd::Limit);
    // Fixed for the whole ramp, even while a press steps back.
    direction = plan.targetKv > *kv ? RampDirection::Up : RampDirection::Down;
    return Decide(when);
}

RampNext Ramp::Pressed(std::optional<double> reading, RampClock::time_point when)
{
    // Set before the reading is tested, so that a lost reply still reports which press it belonged
    // to.
    pressed = asked;
    if (!reading)
        return End(RampEnd::Lost);
    const double before = *kv;
    kv = reading;
    if (plan.maxKv && *kv > *plan.maxKv + Epsilon)
        return End(RampEnd::Limit);
    // Positive when the voltage followed the press: down from 10.0 to 9.5 is 0.5.
    const double moved = asked == RampDirection::Up ? *kv - before : before - *kv;
    // Until a step is known, a fall beyond the tolerance is already no reading's wobble.
    if (moved < -(lastStepKv ? *lastStepKv : ToleranceKv()) - Epsilon)
        return End(RampEnd::WrongWay);
    // Also takes in a small move against the press, which the test above let through.
    if (moved <= Epsilon)
        return End(RampEnd::NotFollowing);
    lastStepKv = moved;
    largestStepKv = std::max(largestStepKv.value_or(0.0), moved);
    paceEnds = when + Pace(moved, plan.rateKvPerSecond);
    if (steppingBack) {
        // `up` is the ramp's direction, the opposite of the press just made. Until the reading is
        // back on the side the ramp came from, Decide goes on stepping back; once it is, the ramp
        // ends here, as another press forward could pass the target again.
        const bool up = direction == RampDirection::Up;
        const bool backOnItsSide = up ? *kv <= plan.targetKv + ToleranceKv() + Epsilon
                                      : *kv >= plan.targetKv - ToleranceKv() - Epsilon;
        if (backOnItsSide) {
            steppingBack = false;
            const bool atTarget = std::abs(*kv - plan.targetKv) <= ToleranceKv() + Epsilon;
            return Reached(atTarget ? RampStand::AtTarget
                           : up     ? RampStand::NearestBelow
                                    : RampStand::NearestAbove);
        }
    }
    return Decide(paceEnds);
}

RampOutcome Ramp::Stop() const
{
    return {RampEnd::Stopped, RampStand::AtTarget, false, kv, pressed};
}

RampNext Ramp::Decide(RampClock::time_point notBefore)
{
    const double target = plan.targetKv;
    const double tolerance = ToleranceKv();
    const double now = *kv;
    if (std::abs(now - target) <= tolerance + Epsilon)
        return Reached(RampStand::AtTarget);

    const auto press = [&](RampDirection way) {
        asked = way;
        RampNext next;
        next.press = way;
        next.at = notBefore;
        return next;
    };
    // Holds nothing back until a step is known.
    const auto upPassesLimit = [&] {
        return plan.maxKv && largestStepKv && now + *largestStepKv > *plan.maxKv + Epsilon;
    };

    if (direction == RampDirection::Up) {
        // Only a step larger than any seen before passes the target this far: one step back
        // down ends at the nearest step below it.
        if (now > target + tolerance + Epsilon) {
            steppingBack = true;
            return press(RampDirection::Down);
        }
        // With target 10, tolerance 0.05 and step 0.5, a ramp at 9.7 stops, since 10.2 is beyond
        // 10.05. This is tested before the limit, so heldByLimit is set only where the target
        // alone would have allowed the press.
        if (lastStepKv && now + *lastStepKv > target + tolerance + Epsilon)
            return Reached(RampStand::NearestBelow);
        if (upPassesLimit())
            return Reached(RampStand::NearestBelow, true);
        return press(RampDirection::Up);
    }

    if (now < target - tolerance - Epsilon) {
        // A step back up is held to the limit too, so a downward ramp can end below its target.
        if (upPassesLimit())
            return Reached(RampStand::NearestBelow, true);
        steppingBack = true;
        return press(RampDirection::Up);
    }
    // The source stops at 0 kV, whatever its step.
    if (lastStepKv && std::max(now - *lastStepKv, 0.0) < target - tolerance - Epsilon)
        return Reached(RampStand::NearestAbove);
    return press(RampDirection::Down);
}

// Without `at` the time is the clock's epoch, long past, so a failed ramp ends with no wait. After
// a lost reply `kv` is still the reading before it.
RampNext Ramp::End(RampEnd end, RampClock::time_point at)
{
    RampNext next;
    next.over = true;
    next.at = at;
    next.outcome = {end, RampStand::AtTarget, false, kv, pressed};
    return next;
}

RampNext Ramp::Reached(RampStand stand, bool heldByLimit)
{
    RampNext next = End(RampEnd::Reached, paceEnds);
    next.outcome.stand = stand;
    next.outcome.heldByLimit = heldByLimit;
    return next;
}
