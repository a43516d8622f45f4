// A network that stops carrying packets, with no reset and no close, as a switch that fails or
// a cable pulled between two switches: the virtual source behind ser2net in a network of the
// test's own, whose loopback drops every packet for a while. A press made then is reported
// failed, and nothing of it reaches the source once the network carries packets again.
#include "protocol/exchange.h"
#include "serial/port_state.h"
#include "tests/child_program.h"
#include "tests/private_network.h"
#include "tests/serial_server.h"
#include "tools/virtual_source/virtual_source.h"
#include "words/port_warnings.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// Long enough for TCP to send again what it still held: its retransmission time-out on
// loopback starts at 200 ms and doubles.
constexpr auto AfterTheHeal = 3s;

struct Line {
    const char* name;
    Accepter accepter;
    const char* scheme;
};

void PrintTo(const Line& line, std::ostream* out)
{
    *out << line.name;
}

class Stall : public testing::TestWithParam<Line>
{
  protected:
    void SetUp() override
    {
        private_network::Enter();
        source.emplace(VirtualSourceSettings{});
        source->Start();
        server.emplace(source->PortName(), std::vector<Accepter>{GetParam().accepter});
        portName = std::string(GetParam().scheme) +
                   "://127.0.0.1:" + std::to_string(server->Port(GetParam().accepter));
    }

    // Opens the port, keeping the warning box the console would show where it does not open.
    void Open()
    {
        if (const std::optional<OpenFailure> failure = OpenPort(portName))
            warnings.push_back(PortWarningText(*failure));
    }

    // The steps up the source has taken.
    long StepsUp() const
    {
        const std::vector<HandledRequest> history = source->History();
        return std::count_if(history.begin(), history.end(), [](const HandledRequest& handled) {
            return handled.request[RequestFrame::Command] == CommandUp;
        });
    }

    std::optional<VirtualSource> source;
    std::optional<Ser2net> server;
    std::string portName;
    std::vector<std::string> warnings;
};

TEST_P(Stall, PressReportedFailedIsNeverCarriedOut)
{
    Open();
    ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
    ASSERT_EQ(RunExchange(CommandStart, "80", QuietObserver).state, LinkState::LinkUp);

    private_network::Stall();
    EXPECT_EQ(RunExchange(CommandUp, "80", QuietObserver).state, LinkState::LinkLost);
    EXPECT_EQ(PortLost(), (PortLoss{PortLoss::NoAnswer, true}));
    // The line is gone: the presses after it send nothing at all.
    for (int press = 0; press < 2; ++press)
        EXPECT_EQ(RunExchange(CommandUp, "80", QuietObserver).state, LinkState::LinkLost);
    private_network::Heal();

    std::this_thread::sleep_for(AfterTheHeal);
    EXPECT_EQ(StepsUp(), 0);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);

    // The server heard nothing of the reset, lost with the network, and still holds the
    // connection: opened again, the line is not turned away as busy, and the next step up is
    // the one step the source takes.
    Open();
    ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
    EXPECT_EQ(RunExchange(CommandUp, "80", QuietObserver).state, LinkState::LinkUp);
    EXPECT_EQ(StepsUp(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, Stall,
                         testing::Values(Line{"Rfc2217", Accepter::Rfc2217, "rfc2217"},
                                         Line{"Raw", Accepter::Raw, "socket"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
