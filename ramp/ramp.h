// A ramp of the source's voltage to a target, at a pace and under a limit, as a state machine
// over readings: given what the last exchange read and when it was made, what to press next and
// when, or that the ramp is over and why. It makes no exchange and reads no clock: the caller
// does both, and so the rules are the same for lort, for a server and for a table of cases.
//
// The source has no set point of its own to be told, only up and down by a step it does not
// say. The ramp learns that step from the readings, never presses up where the largest step
// seen would pass the limit, and believes nothing but the replies: a press without a good
// reply, one the reading did not follow and one that moved the wrong way each end it at once.
#pragma once

#include <chrono>
#include <optional>

using RampClock = std::chrono::steady_clock;

enum class RampDirection { Up, Down };

struct RampPlan {
    double targetKv = 0.0;
    // Up is never pressed past it; a ramp that may go up needs one.
    std::optional<double> maxKv;
    double rateKvPerSecond = 0.5;
    // The source's step, where the operator knows it ahead; else learnt from the first press.
    std::optional<double> stepKv;
    // How far past the target the last step may end; by default a tenth of the step, or
    // DefaultToleranceKv until a step is known.
    std::optional<double> toleranceKv;
};

constexpr double DefaultToleranceKv = 0.05;
constexpr double DefaultRateKvPerSecond = 0.5;

enum class RampEnd {
    Reached,      // at the target, or at the nearest step to it that the rules allow
    Limit,        // a reading above the limit
    Lost,         // an exchange without a good reply
    NotFollowing, // a press after which the reading did not move
    WrongWay,     // the reading moved against the press by more than a step
    Stopped,      // the caller stopped it
};

// Where a reached ramp stands against its target.
enum class RampStand {
    AtTarget,     // within the tolerance of it
    NearestBelow, // one more step up would pass the target (or the limit)
    NearestAbove, // one more step down would pass it
};

struct RampOutcome {
    RampEnd end = RampEnd::Reached;
    RampStand stand = RampStand::AtTarget; // for Reached
    bool heldByLimit = false; // Reached below the target because the next step passes the limit
    std::optional<double> kv; // the last reading, where one was made
    std::optional<RampDirection> pressed; // the press of the last exchange, if it was one
};

// What the caller does next: a press at a time, or nothing more once the ramp has ended. A
// ramp that reached its target ends no sooner than its last step's pace allows, so that a ramp
// that follows starts no faster.
struct RampNext {
    bool over = false;
    RampDirection press = RampDirection::Up;
    RampClock::time_point at;
    RampOutcome outcome; // when over
};

class Ramp
{
  public:
    explicit Ramp(const RampPlan& plan);

    // The link check that opens the ramp, made at `when`; no reading where it had no good reply.
    RampNext Checked(std::optional<double> kv, RampClock::time_point when);
    // The reply to the press the last answer asked for, made at `when`: its reading, or none.
    RampNext Pressed(std::optional<double> kv, RampClock::time_point when);
    // The caller ends the ramp after the exchange under way.
    RampOutcome Stop() const;

    // The step of the last press, or the one given before any.
    std::optional<double> StepKv() const { return lastStepKv; }
    double ToleranceKv() const;

  private:
    RampNext Decide(RampClock::time_point notBefore);
    RampNext End(RampEnd end, RampClock::time_point at = {});
    RampNext Reached(RampStand stand, bool heldByLimit = false);

    RampPlan plan;
    // The last press's step is the one to come, near the target; the largest seen is the one
    // the limit is kept from.
    std::optional<double> lastStepKv;
    std::optional<double> largestStepKv;
    std::optional<double> kv;
    RampDirection direction = RampDirection::Up;
    RampDirection asked = RampDirection::Up; // the press the last answer asked for
    std::optional<RampDirection> pressed;    // the press of the last exchange, if it was one
    RampClock::time_point paceEnds;          // when the last step's pace lets the next press come
    bool steppingBack = false;               // the last press stepped back over a passed target
};
