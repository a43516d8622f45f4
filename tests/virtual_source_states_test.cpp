// The source's state as the console reads it through its exchanges: output, set point, readings
// in both ranges, the alarm, and requests for other addresses.
#include "tests/virtual_source_fixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace
{

// One exchange and what the console must make of it. The later members have defaults, so a table
// row can stop after the state: {CommandStart, Up} expects no readings, leaves the status
// unchecked and goes to address 80.
struct Step {
    Command command;
    LinkState state;
    std::optional<Readings> readings = std::nullopt;
    std::optional<std::uint8_t> status = std::nullopt; // the reply's status byte, where it matters
    // Text, as the address is handed to the console's exchange as a string, while the source's own
    // address is a number.
    const char* address = "80";
};

// The steps run in order on one source, so a step's expectation depends on the ones before it.
struct Scenario {
    const char* name;
    SourceSettings source;
    std::vector<Step> steps;
};

class Scenarios : public SourceOnLine, public testing::WithParamInterface<Scenario>
{
};

TEST_P(Scenarios, ConsoleReadsTheSourceState)
{
    const Scenario& scenario = GetParam();
    // Begin starts a new source for the scenario, with its output off and its set point at zero.
    Begin(WithSource(scenario.source));
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const ExchangeResult result = Run(step.command, step.address);
        EXPECT_EQ(result.state, step.state);
        ExpectReadings(result, step.readings);
        // Unset means not looked at, unlike the readings, where unset means there must be none.
        if (step.status) {
            // back() is this step's reply, as Run has just added it.
            EXPECT_EQ(replies.back()[LongReply::Status], *step.status);
        }
    }
}

// The arguments are in kV, kV, MΩ and mA; the address comes first in SourceSettings but last here,
// so that it can be left out. kV divided by MΩ gives mA: 25 kV through 10 MΩ reads 2.5 mA.
SourceSettings Source(double stepKv, double maxKv, double loadMohm, double maxMa,
                      std::uint8_t address = 80)
{
    return SourceSettings{address, stepKv, maxKv, loadMohm, maxMa};
}

// Wide limits, for the ranges.
SourceSettings Wide(double stepKv, double loadMohm)
{
    // The highest values that 65535 counts of the coarser ranges express: 65535 × 0.1 kV and 65535
    // × 0.01 mA. Neither the set point limit nor the alarm then gets in the way of the range under
    // test.
    return Source(stepKv, 6553.5, loadMohm, 655.35);
}

// A reading is sent in counts of 0.01 kV and 0.001 mA while it fits 65535 of them, and otherwise
// in counts ten times coarser, marked by 0x80 for voltage and 0x08 for current in the status byte.
// 655.36 kV would be 65536 fine counts, so it goes as 6554 coarse ones and reads 655.4. In the
// start-above-limit case three steps of 5 kV ask for 1.5 mA against a limit of 1 mA: the start is
// refused, yet the set point stays at 15 kV, so one step down lets the next start succeed.
INSTANTIATE_TEST_SUITE_P(
    VirtualSource, Scenarios,
    testing::Values(Scenario{"OffAfterStartUp",
                             SourceSettings{},
                             {{CommandCheck, Up, Readings{0, 0}, 0x00},
                              {CommandDown, Up, Readings{0, 0}}}},
                    Scenario{"StartUpDownStop",
                             SourceSettings{},
                             {{CommandStart, Up},
                              {CommandUp, Up, Readings{0.5, 0.05}},
                              {CommandUp, Up, Readings{1.0, 0.1}},
                              {CommandDown, Up, Readings{0.5, 0.05}},
                              {CommandStop, Up},
                              {CommandCheck, Up, Readings{0, 0}}}},
                    Scenario{"SetPointMovesWhileOff",
                             SourceSettings{},
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandCheck, Up, Readings{1.0, 0.1}}}},
                    Scenario{"ClampsAtZeroAndTheHighestSetPoint",
                             Source(10, 25, 10, 100),
                             {{CommandStart, Up},
                              {CommandDown, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{10, 1}},
                              {CommandUp, Up, Readings{20, 2}},
                              {CommandUp, Up, Readings{25, 2.5}},
                              {CommandUp, Up, Readings{25, 2.5}}}},
                    Scenario{"AnswersItsOwnAddressOnly",
                             Source(0.5, 30, 10, 2.5, 247),
                             {{CommandCheck, Up, Readings{0, 0}, std::nullopt, "247"},
                              {CommandCheck, Lost, std::nullopt, std::nullopt, "80"},
                              {CommandStart, Lost, std::nullopt, std::nullopt, "246"},
                              {CommandUp, Up, Readings{0, 0}, std::nullopt, "247"}}},
                    // 65535 counts is the most the finer range holds.
                    Scenario{"FineRangesUpTo65535Counts",
                             Wide(655.35, 65535),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{655.35, 0.010}, 0x00}}},
                    Scenario{"CoarseVoltagePast65535Counts",
                             Wide(655.36, 65536),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{655.4, 0.010}, 0x80}}},
                    Scenario{"FineCurrentUpTo65535Counts",
                             Wide(131.07, 2),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{131.07, 65.535}, 0x00}}},
                    Scenario{"CoarseCurrentPast65535Counts",
                             Wide(131.072, 2),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{131.07, 65.54}, 0x08}}},
                    Scenario{"BothCoarse",
                             Wide(1000, 10),
                             {{CommandStart, Up},
                              {CommandUp, Up, Readings{1000, 100}, 0x88},
                              {CommandStop, Up},
                              {CommandCheck, Up, Readings{0, 0}, 0x00}}},
                    // 10 kV through 10 MΩ is 1 mA: at the limit, not above it.
                    Scenario{"NoAlarmAtTheLimit",
                             Source(5, 30, 10, 1),
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandCheck, Up, Readings{10, 1}}}},
                    Scenario{"StartAboveTheLimitRaisesTheAlarmAndStaysOff",
                             Source(5, 30, 10, 1),
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Alarm},
                              {CommandCheck, Up, Readings{0, 0}},
                              {CommandDown, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandCheck, Up, Readings{10, 1}}}},
                    Scenario{"UpPastTheLimitTripsTheOutput",
                             Source(5, 30, 10, 1),
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandCheck, Up, Readings{0, 0}},
                              {CommandStart, Alarm}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
