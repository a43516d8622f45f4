// lort ramp, the built program, against the virtual source: a ramp to 20 kV at its pace and
// under its limit, one between steps, one down, and one ended by each way a source fails (a
// trip, an output that is off, a reply lost, a step past the limit), each with no press after
// the one that ended it; the command lines refused with nothing sent; a stop signal.
#include "tests/child_program.h"
#include "tests/lort_on_line.h"
#include "tests/pseudo_terminal.h"
#include "tests/text_lines.h"
#include "tests/virtual_source_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

constexpr std::uint8_t Up = 0x68;
constexpr std::uint8_t Down = 0x69;

class Ramps : public LortOnLine
{
  protected:
    // The presses the source was sent, in order: up and down, leaving out every other request.
    std::vector<std::uint8_t> Presses() const
    {
        std::vector<std::uint8_t> presses;
        for (const HandledRequest& handled : source->History())
            if (handled.request[1] == Up || handled.request[1] == Down)
                presses.push_back(handled.request[1]);
        return presses;
    }

    // Whether the last request the source was sent is its last press: nothing after it.
    bool EndedOnAPress() const
    {
        const std::vector<HandledRequest> history = source->History();
        return !history.empty() &&
               (history.back().request[1] == Up || history.back().request[1] == Down);
    }
};

// "2026-12-18T07:24:46.826+00:00  80  up  в сети  0.500 кВ  0.050 мА"
const std::regex PressLine(R"([0-9T:.+-]+  80  (check|up|down)  в сети  ([0-9.]+) кВ  [0-9.]+ мА)");

// The voltages the lines of the exchanges show, leaving out the last line, the ramp's end.
std::vector<double> Voltages(const Lines& lines)
{
    std::vector<double> kv;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(lines[i], match, PressLine)) << lines[i];
        if (match.size() == 3)
            kv.push_back(std::stod(match[2]));
    }
    return kv;
}

TEST_F(Ramps, ReachTwentyKvAtTheirPaceAndNeverAboveTheLimit)
{
    Begin();
    ASSERT_EQ(Lort({"start"}).status, 0);
    const auto started = Clock::now();
    const Finished ramp = Lort({"ramp", "--to", "20", "--max", "21", "--rate", "2"});
    const auto took = Clock::now() - started;
    EXPECT_EQ(ramp.status, 0) << ramp.errors;
    EXPECT_EQ(ramp.errors, "");
    const Lines lines = LinesOf(ramp.output);
    ASSERT_EQ(lines.size(), 42u) << ramp.output;
    EXPECT_EQ(lines.back(), "20.000 кВ, at the target 20.000");
    const std::vector<double> kv = Voltages(lines);
    ASSERT_EQ(kv.size(), 41u);
    for (std::size_t i = 0; i < kv.size(); ++i)
        EXPECT_NEAR(kv[i], 0.5 * static_cast<double>(i), 1e-9);
    EXPECT_LE(*std::max_element(kv.begin(), kv.end()), 21.0);
    EXPECT_EQ(Presses(), std::vector<std::uint8_t>(40, Up));
    // 40 steps of 0.5 kV at 2 kV a second.
    EXPECT_GE(took, 9500ms);
}

struct RampCase {
    const char* name;
    VirtualSourceSettings source;
    std::vector<std::vector<std::string>> before; // commands run first, each to exit 0
    std::vector<std::string> ramp;
    int status;
    std::string endLine;
    std::vector<std::uint8_t> presses;
};

class RampEnds : public Ramps, public testing::WithParamInterface<RampCase>
{
};

// The line of the end says where and why; the source was pressed as the ramp said, and nothing
// came after the press that ended a failed one.
TEST_P(RampEnds, SayWhereAndWhyAndPressNoMore)
{
    const RampCase& c = GetParam();
    Begin(c.source);
    for (const std::vector<std::string>& command : c.before)
        ASSERT_EQ(Lort(command).status, 0);
    const std::size_t pressedBefore = Presses().size();
    const Finished ramp = Lort(c.ramp);
    EXPECT_EQ(ramp.status, c.status) << ramp.errors;
    EXPECT_EQ(LinesOf(ramp.output).back(), c.endLine) << ramp.output;
    const std::vector<std::uint8_t> presses = Presses();
    EXPECT_EQ(std::vector<std::uint8_t>(presses.begin() + static_cast<long>(pressedBefore),
                                        presses.end()),
              c.presses);
    if (c.status != 0 && !c.presses.empty()) {
        EXPECT_TRUE(EndedOnAPress());
    }
}

VirtualSourceSettings Tripping()
{
    // 10 MΩ: 3.5 kV drives 0.35 mA, past the limit.
    return WithSource({80, 0.5, 30.0, 10.0, 0.3});
}

const std::vector<std::string> Start{"start"};

INSTANTIATE_TEST_SUITE_P(
    Lort, RampEnds,
    testing::Values(
        RampCase{"BetweenSteps",
                 {},
                 {Start},
                 {"ramp", "--to", "2.2", "--max", "3", "--rate", "20"},
                 0,
                 "2.000 кВ, the nearest step below 2.200",
                 std::vector<std::uint8_t>(4, Up)},
        RampCase{"DownToZero",
                 {},
                 {Start, {"ramp", "--to", "2", "--max", "3", "--rate", "20"}},
                 {"ramp", "--to", "0", "--rate", "20"},
                 0,
                 "0.000 кВ, at the target 0.000",
                 std::vector<std::uint8_t>(4, Down)},
        RampCase{"TripOnTheWayUp",
                 Tripping(),
                 {Start},
                 {"ramp", "--to", "5", "--max", "6", "--rate", "20"},
                 2,
                 "0.000 кВ, the voltage fell: the source may have tripped",
                 std::vector<std::uint8_t>(7, Up)},
        RampCase{"NoLink",
                 WithFaults({{FaultKind::Silence, std::nullopt}}),
                 {},
                 {"ramp", "--to", "5", "--max", "6"},
                 1,
                 "no good reply to the link check: nothing was pressed",
                 {}},
        RampCase{"OutputOff",
                 {},
                 {},
                 {"ramp", "--to", "5", "--max", "6"},
                 4,
                 "0.000 кВ, the source did not follow: is its output on (Пуск)? Its set point "
                 "may have moved by that one step",
                 {Up}},
        // The start, the link check and two presses answered; the third press's reply lost.
        RampCase{"ReplyLost",
                 WithFaults({{FaultKind::None, 4}, {FaultKind::Silence, 1}}),
                 {Start},
                 {"ramp", "--to", "5", "--max", "6", "--rate", "20"},
                 1,
                 "1.000 кВ, no good reply to up: that step may or may not have been made; not "
                 "tried again",
                 std::vector<std::uint8_t>(3, Up)},
        RampCase{"FirstStepPassesTheLimit",
                 WithSource({80, 5.0, 30.0, 10.0, 2.5}),
                 {Start},
                 {"ramp", "--to", "4.9", "--max", "4.9"},
                 3,
                 "5.000 кВ, above --max 4.900: stopped, and up is not pressed again",
                 {Up}}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused before the port is opened: nothing reaches the source.
TEST_F(Ramps, CommandLinesRefusedSendNothing)
{
    Begin();
    struct Refused {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Refused& refused :
         {Refused{{"ramp", "--to", "25", "--max", "21"}, "lort: --to 25 is above --max 21\n"},
          Refused{{"ramp", "--to", "5"},
                  "lort: --max KV is needed: a ramp that may go up is never without a limit\n"},
          Refused{{"ramp", "--max", "5"}, "lort: --to KV is needed: the voltage to ramp to\n"}}) {
        const Finished ramp = Lort(refused.arguments);
        EXPECT_EQ(ramp.status, 64);
        EXPECT_EQ(ramp.errors, refused.error);
        EXPECT_EQ(ramp.output, "");
    }
    EXPECT_EQ(source->RequestCount(), 0u);
}

// JSON: one object an exchange, and the end under its stable key.
TEST_F(Ramps, JsonGivesTheEndAsAKey)
{
    Begin(Tripping());
    ASSERT_EQ(Lort({"start"}).status, 0);
    const Finished ramp = Lort({"ramp", "--to", "5", "--max", "6", "--rate", "20", "--json"});
    EXPECT_EQ(ramp.status, 2);
    const Lines lines = LinesOf(ramp.output);
    ASSERT_EQ(lines.size(), 9u) << ramp.output;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["press"], "check");
    EXPECT_EQ(nlohmann::json::parse(lines[7])["press"], "up");
    EXPECT_EQ(nlohmann::json::parse(lines[7])["kilovolts"], 0.0);
    const nlohmann::json end = nlohmann::json::parse(lines.back());
    EXPECT_EQ(end["end"], "wrong_way");
    EXPECT_EQ(end["target"], 5.0);
    EXPECT_EQ(end["max"], 6.0);
}

// A stop signal ends the ramp after the exchange under way, with the line of where it stopped,
// and nothing is pressed after it.
TEST_F(Ramps, StopSignalEndsItAfterTheExchangeUnderWay)
{
    Begin();
    ASSERT_EQ(Lort({"start"}).status, 0);
    ChildProgram ramp(
        LORT_PROGRAM,
        {"ramp", "--to", "20", "--max", "21", "--rate", "2", "--port", source->PortName()},
        AsAUser);
    EXPECT_NE(ramp.FirstLine(), "");
    std::this_thread::sleep_for(600ms);
    ramp.Signal(SIGTERM);
    EXPECT_EQ(ramp.Wait(), 143);
    const Lines lines = LinesOf(ramp.Output());
    ASSERT_GE(lines.size(), 3u) << ramp.Output();
    EXPECT_TRUE(std::regex_match(
        lines.back(), std::regex(R"([0-9]+\.[0-9]{3} кВ, stopped before reaching 20\.000)")))
        << lines.back();
    // A line for each exchange made: the link check and every press.
    EXPECT_EQ(Presses().size(), lines.size() - 2);
}

// On a terminal, standard error shows how the ramp goes, and nothing of it stays.
TEST_F(Ramps, ProgressShowsOnATerminal)
{
    Begin();
    ASSERT_EQ(Lort({"start"}).status, 0);
    PseudoTerminal terminal;
    const Finished ramp = Lort({"ramp", "--to", "2", "--max", "3", "--rate", "20"},
                               {{}, terminal.PortName(), AsAUser.hideSerialLines});
    EXPECT_EQ(ramp.status, 0);
    const Bytes bytes = terminal.Receive(4096, 200ms);
    const std::string written(bytes.begin(), bytes.end());
    EXPECT_NE(written.find("ramp to 2.000 кВ: 1.500 кВ, about 0 s left"), std::string::npos)
        << written;
    EXPECT_EQ(ShownOnATerminal(written), Lines{}) << written;
}

} // namespace
