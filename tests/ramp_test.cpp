// The ramp's rules as a table: a model source that steps as a real one does, spoiled at one
// press in the ways a real one fails, and what the ramp pressed, when, and why it ended.
#include "ramp/ramp.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// What goes wrong at one press of the model source.
enum class Spoil {
    None,
    Lost,  // no good reply
    Stall, // the reading stays (the output is off, or the source is at its top)
    Trip,  // the output goes off: the reading falls to 0
    Jump,  // the reading moves by ten steps
};

// A source whose set point moves by `step` a press within 0..top and whose reading is the set
// point; at press `at` (0 for the link check) it is spoiled as `spoil` says.
struct ModelSource {
    double kv;
    double step;
    Spoil spoil = Spoil::None;
    int at = -1;
    double top = 1e9;
    int presses = 0;

    std::optional<double> Check() const
    {
        if (at == 0 && spoil == Spoil::Lost)
            return std::nullopt;
        return kv;
    }

    std::optional<double> Press(RampDirection way)
    {
        ++presses;
        const bool spoiled = presses == at;
        if (spoiled && spoil == Spoil::Stall)
            return kv;
        const double moved = spoiled && spoil == Spoil::Jump ? 10 * step : step;
        kv = way == RampDirection::Up ? std::min(kv + moved, top) : std::max(kv - moved, 0.0);
        if (spoiled && spoil == Spoil::Trip)
            kv = 0.0;
        if (spoiled && spoil == Spoil::Lost)
            return std::nullopt;
        return kv;
    }
};

struct RampCase {
    const char* name;
    double sourceStep, startKv;
    RampPlan plan;
    Spoil spoil;
    int spoiledAt;
    // Expected:
    int presses;
    RampEnd end;
    RampStand stand;
    std::optional<double> endKv;
    bool heldByLimit = false;
};

RampPlan Plan(double target, std::optional<double> max, std::optional<double> step = {},
              std::optional<double> tolerance = {}, double rate = DefaultRateKvPerSecond)
{
    return {target, max, rate, step, tolerance};
}

class RampTable : public testing::TestWithParam<RampCase>
{
};

// Drives the ramp as lort does, each exchange taking no time, and checks on the way that no
// press comes before its pace allows nor up past the limit.
TEST_P(RampTable, PressesAndEndsAsItsRulesSay)
{
    const RampCase& c = GetParam();
    ModelSource source{c.startKv, c.sourceStep, c.spoil, c.spoiledAt};
    Ramp ramp(c.plan);
    const RampClock::time_point start{};
    RampNext next = ramp.Checked(source.Check(), start);
    RampClock::time_point lastPress = start;
    double lastKv = c.startKv;
    double highest = c.startKv;
    while (!next.over && source.presses < 100'000) {
        ASSERT_GE(next.at, lastPress);
        if (c.plan.maxKv && next.press == RampDirection::Up && ramp.StepKv()) {
            EXPECT_LE(lastKv + *ramp.StepKv(), *c.plan.maxKv + 1e-9) << "at " << lastKv;
        }
        lastPress = next.at;
        const std::optional<double> kv = source.Press(next.press);
        if (kv) {
            lastKv = *kv;
            highest = std::max(highest, *kv);
        }
        next = ramp.Pressed(kv, lastPress);
    }
    EXPECT_EQ(source.presses, c.presses);
    EXPECT_EQ(next.outcome.end, c.end);
    if (c.end == RampEnd::Reached) {
        EXPECT_EQ(next.outcome.stand, c.stand);
        EXPECT_EQ(next.outcome.heldByLimit, c.heldByLimit);
    }
    ASSERT_EQ(next.outcome.kv.has_value(), c.endKv.has_value());
    if (c.endKv) {
        EXPECT_NEAR(*next.outcome.kv, *c.endKv, 1e-9);
    }
    // Nothing above the limit but what ended the ramp for being above it.
    if (c.plan.maxKv && c.end != RampEnd::Limit) {
        EXPECT_LE(highest, *c.plan.maxKv + 1e-9);
    }
}

constexpr RampEnd Reached = RampEnd::Reached;
constexpr RampStand At = RampStand::AtTarget;
constexpr RampStand Below = RampStand::NearestBelow;
constexpr RampStand Above = RampStand::NearestAbove;

INSTANTIATE_TEST_SUITE_P(
    Ramp, RampTable,
    testing::Values(
        // Steps from a thousandth of a kV to 100 kV, on and between them.
        RampCase{"HalfKvStepsToTwenty", 0.5, 0, Plan(20, 21), Spoil::None, 0, 40, Reached, At,
                 20.0},
        RampCase{"TinyStepKnownAhead", 0.001, 0, Plan(0.01, 1, 0.001), Spoil::None, 0, 10, Reached,
                 At, 0.01},
        RampCase{"TinyStepLearnt", 0.001, 0, Plan(0.5, 1), Spoil::None, 0, 500, Reached, At, 0.5},
        // Before a step is known, a target within 0.05 kV is already reached.
        RampCase{"TinyTargetUnknownStep", 0.001, 0, Plan(0.01, 1), Spoil::None, 0, 0, Reached, At,
                 0.0},
        RampCase{"HundredKvSteps", 100, 0, Plan(300, 400), Spoil::None, 0, 3, Reached, At, 300.0},
        RampCase{"HundredKvStepsBetween", 100, 0, Plan(250, 400), Spoil::None, 0, 2, Reached, Below,
                 200.0},
        RampCase{"TargetBetweenSteps", 0.5, 0, Plan(12.2, 21), Spoil::None, 0, 24, Reached, Below,
                 12.0},
        RampCase{"WithinToleranceOfTheTarget", 0.5, 0, Plan(12.04, 21), Spoil::None, 0, 24, Reached,
                 At, 12.0},
        RampCase{"DownToZero", 0.5, 20, Plan(0, std::nullopt), Spoil::None, 0, 40, Reached, At,
                 0.0},
        RampCase{"DownBetweenSteps", 0.5, 20, Plan(12.2, 21), Spoil::None, 0, 15, Reached, Above,
                 12.5},
        RampCase{"DownToZeroFromBetweenSteps", 0.5, 0.3, Plan(0, std::nullopt), Spoil::None, 0, 1,
                 Reached, At, 0.0},
        RampCase{"AlreadyThere", 0.5, 20, Plan(20, 21), Spoil::None, 0, 0, Reached, At, 20.0},
        // Limits one step away.
        RampCase{"TargetAtTheLimit", 0.5, 0, Plan(21, 21), Spoil::None, 0, 42, Reached, At, 21.0},
        RampCase{"NextStepWouldPassTheLimit", 1.0, 0, Plan(20.9, 20.9, 1.0, 0.3), Spoil::None, 0,
                 20, Reached, Below, 20.0, true},
        RampCase{"FirstStepPassesTheLimit", 5, 0, Plan(4.9, 4.9), Spoil::None, 0, 1, RampEnd::Limit,
                 At, 5.0},
        RampCase{"AboveTheLimitAtTheStart", 0.5, 22, Plan(10, 21), Spoil::None, 0, 0,
                 RampEnd::Limit, At, 22.0},
        // A jump of ten steps is a step the limit is then kept from.
        RampCase{"JumpHoldsTheLimitFurtherOff", 0.5, 0, Plan(20, 21), Spoil::Jump, 3, 24, Reached,
                 Below, 16.5, true},
        // A jump past the target is stepped back over, a step at a time, until it is not passed.
        RampCase{"JumpPastTheTarget", 0.5, 0, Plan(5, 21), Spoil::Jump, 3, 5, Reached, At, 5.0},
        // Readings that fall or stall.
        RampCase{"TripOnTheWayUp", 0.5, 0, Plan(20, 21), Spoil::Trip, 10, 10, RampEnd::WrongWay, At,
                 0.0},
        RampCase{"OutputOff", 0.5, 0, Plan(20, 21), Spoil::Stall, 1, 1, RampEnd::NotFollowing, At,
                 0.0},
        RampCase{"StallOnTheWay", 0.5, 0, Plan(20, 21), Spoil::Stall, 7, 7, RampEnd::NotFollowing,
                 At, 3.0},
        RampCase{"StallOnTheWayDown", 0.5, 20, Plan(0, std::nullopt), Spoil::Stall, 5, 5,
                 RampEnd::NotFollowing, At, 18.0},
        // A reply lost at each point: nothing is pressed after it.
        RampCase{"LostAtTheCheck", 0.5, 0, Plan(20, 21), Spoil::Lost, 0, 0, RampEnd::Lost, At,
                 std::nullopt},
        RampCase{"LostAtTheFirstPress", 0.5, 0, Plan(20, 21), Spoil::Lost, 1, 1, RampEnd::Lost, At,
                 0.0},
        RampCase{"LostHalfWay", 0.5, 0, Plan(20, 21), Spoil::Lost, 20, 20, RampEnd::Lost, At, 9.5},
        RampCase{"LostAtTheLastPress", 0.5, 0, Plan(20, 21), Spoil::Lost, 40, 40, RampEnd::Lost, At,
                 19.5},
        RampCase{"LostOnTheWayDown", 0.5, 20, Plan(0, std::nullopt), Spoil::Lost, 3, 3,
                 RampEnd::Lost, At, 19.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A reading that falls by less than a step while going up is a press not followed; by more, a
// fall; going down, a rise is the wrong way as a fall is going up.
TEST(Ramp, MovesAgainstThePressAreToldApartByTheStep)
{
    struct Move {
        double startKv, targetKv, afterKv;
        RampEnd end;
    };
    for (const Move& move :
         {Move{10, 20, 9.8, RampEnd::NotFollowing}, Move{10, 20, 9.4, RampEnd::WrongWay},
          Move{10, 0, 10.2, RampEnd::NotFollowing}, Move{10, 0, 10.6, RampEnd::WrongWay}}) {
        SCOPED_TRACE(move.afterKv);
        Ramp ramp(Plan(move.targetKv, 21, 0.5));
        ASSERT_FALSE(ramp.Checked(move.startKv, {}).over);
        EXPECT_EQ(ramp.Pressed(move.afterKv, {}).outcome.end, move.end);
    }
}

// After a step of S kV the next press comes S / rate later, and a ramp that reached its target
// ends only once its last step's pace is over: 0 to 20 kV by 0.5 kV at 2 kV/s takes 10 s.
TEST(Ramp, PressesComeAtTheRate)
{
    Ramp ramp(Plan(20, 21, std::nullopt, std::nullopt, 2.0));
    ModelSource source{0, 0.5};
    const RampClock::time_point start{};
    RampNext next = ramp.Checked(source.Check(), start);
    std::vector<RampClock::time_point> presses;
    while (!next.over) {
        presses.push_back(next.at);
        next = ramp.Pressed(source.Press(next.press), next.at);
    }
    ASSERT_EQ(presses.size(), 40u);
    EXPECT_EQ(presses.front(), start);
    for (std::size_t i = 1; i < presses.size(); ++i)
        EXPECT_EQ(presses[i] - presses[i - 1], 250ms);
    EXPECT_EQ(next.at - start, 10s);
}

// Stopped, the ramp says where it stands and which press was the last.
TEST(Ramp, StopSaysTheLastReadingAndPress)
{
    Ramp ramp(Plan(20, 21));
    ModelSource source{0, 0.5};
    RampNext next = ramp.Checked(source.Check(), {});
    next = ramp.Pressed(source.Press(next.press), {});
    ASSERT_FALSE(next.over);
    const RampOutcome stopped = ramp.Stop();
    EXPECT_EQ(stopped.end, RampEnd::Stopped);
    EXPECT_EQ(stopped.kv, 0.5);
    EXPECT_EQ(stopped.pressed, RampDirection::Up);
}

} // namespace
