// lort, the built program, on lines that go away: a press whose request the network loses is
// reported failed and never carried out later, and a watch whose line drops, through ser2net
// stopped and started again or a virtual source ended and started again on its link, logs the
// exchanges it could not make as closed, says so, and comes back by itself, as lort serve
// does with its line.
#include "protocol/commands.h"
#include "protocol/frames.h"
#include "tests/child_program.h"
#include "tests/lort_outputs.h"
#include "tests/private_network.h"
#include "tests/serial_server.h"
#include "tests/temporary_folder.h"
#include "tests/text_lines.h"
#include "tools/virtual_source/virtual_source.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for TCP to send again what it still held: its retransmission time-out on
// loopback starts at 200 ms and doubles.
constexpr auto AfterTheHeal = 3s;

long StepsUp(const VirtualSource& source)
{
    const std::vector<HandledRequest> history = source.History();
    return std::count_if(history.begin(), history.end(), [](const HandledRequest& handled) {
        return handled.request[RequestFrame::Command] == CommandUp;
    });
}

struct LostPress {
    const char* name;
    Accepter accepter;
    const char* scheme;
    // How the press's request begins on the wire: behind RFC 2217, with the purge before it.
    std::vector<std::uint8_t> wire;
};

void PrintTo(const LostPress& press, std::ostream* out)
{
    *out << press.name;
}

class LostPresses : public testing::TestWithParam<LostPress>
{
};

// The network loses the request of `lort up` and every retransmission of it, while it lets
// the connection's start through: lort says "нет связи", that the line was reset, and exits 1.
// Once the network carries everything again, the source has not stepped; the next `lort up`
// steps it once.
TEST_P(LostPresses, AreNeverCarriedOut)
{
    private_network::Enter();
    VirtualSource source{VirtualSourceSettings{}};
    source.Start();
    const Ser2net server(source.PortName(), {GetParam().accepter});
    const std::uint16_t port = server.Port(GetParam().accepter);
    const std::string name =
        std::string(GetParam().scheme) + "://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(RunToEnd(LORT_PROGRAM, {"start", "--port", name}).status, 0);

    private_network::Lose(port, GetParam().wire);
    const Finished up = RunToEnd(LORT_PROGRAM, {"up", "--port", name});
    EXPECT_EQ(up.status, 1);
    EXPECT_EQ(LinesOf(up.output),
              (std::vector<std::string>{"request 0x50 0x68 0x0 0x7F", "reply", "нет связи"}));
    EXPECT_EQ(up.errors, LineGone("the network did not answer, and the connection was reset"));
    private_network::Heal();

    std::this_thread::sleep_for(AfterTheHeal);
    EXPECT_EQ(StepsUp(source), 0);
    const Finished again = RunToEnd(LORT_PROGRAM, {"up", "--port", name});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(StepsUp(source), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LostPresses,
    testing::Values(LostPress{"Rfc2217", Accepter::Rfc2217, "rfc2217", {0xFF, 0xFA, 0x2C, 0x0C}},
                    LostPress{"Raw", Accepter::Raw, "socket", {0x50, 0x68, 0x00, 0x7F}}),
    [](const auto& info) { return std::string(info.param.name); });

// A watch at 4 exchanges a second, long enough for its line to go and, tried again 1 s and
// then 2 s after, to come back.
const std::vector<std::string> Watch{"watch", "--every", "0.25", "--count", "28", "--csv"};
constexpr auto LineAway = 1500ms;

// The third field of each row of a watch's CSV: time, address, state.
std::vector<std::string> StatesOf(const std::string& csv)
{
    const std::vector<std::string> lines = LinesOf(csv);
    std::vector<std::string> states;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t from = lines[i].find(',', lines[i].find(',') + 1) + 1;
        states.push_back(lines[i].substr(from, lines[i].find(',', from) - from));
    }
    return states;
}

// The line was up; then closed for a while, after one exchange lost where the line went while
// it was under way; then up again to the end. The summary counts that exchange, those closed,
// one drop and one reconnection.
void ExpectLineCameBack(const ChildProgram& watch, const std::string& why)
{
    const std::vector<std::string> states = StatesOf(watch.Output());
    ASSERT_EQ(states.size(), 28u) << watch.Output();
    const auto firstClosed = std::find(states.begin(), states.end(), "closed");
    const auto backUp = std::find_if(firstClosed, states.end(),
                                     [](const std::string& state) { return state != "closed"; });
    ASSERT_NE(firstClosed, states.begin()) << watch.Output();
    ASSERT_NE(backUp, states.end()) << watch.Output();
    const bool lostAsItWent = *(firstClosed - 1) == "lost";
    const auto allUp = [](auto from, auto to) {
        return std::all_of(from, to, [](const std::string& state) { return state == "up"; });
    };
    EXPECT_TRUE(allUp(states.begin(), firstClosed - lostAsItWent)) << watch.Output();
    EXPECT_TRUE(allUp(backUp, states.end())) << watch.Output();
    const auto closed = static_cast<std::size_t>(backUp - firstClosed);
    EXPECT_EQ(watch.Errors(), LineGone(why) + LineBack +
                                  WatchSummary(28, lostAsItWent, 0, VoltageRange("0.000", "0.000"),
                                               {closed, 1, 1}));
}

// ser2net stopped mid-watch, as a restart of its service does, and started again on the same
// ports: the watch finds the connection closed, and opens it again by itself.
TEST(WatchedLines, ComeBackAfterTheServerRestarts)
{
    VirtualSource source{VirtualSourceSettings{}};
    source.Start();
    Ser2net server(source.PortName(), {Accepter::Rfc2217});
    std::vector<std::string> arguments = Watch;
    arguments.insert(
        arguments.end(),
        {"--port", "rfc2217://127.0.0.1:" + std::to_string(server.Port(Accepter::Rfc2217))});
    ChildProgram watch(LORT_PROGRAM, arguments);
    std::this_thread::sleep_for(1s);
    server.Stop();
    std::this_thread::sleep_for(LineAway);
    const std::uint64_t beforeRestart = source.RequestCount();
    server.Restart();
    EXPECT_EQ(watch.Wait(), 1);
    ExpectLineCameBack(watch, "the server closed the connection");
    EXPECT_GT(source.RequestCount(), beforeRestart);
}

// The virtual source, the program, ended mid-watch and started again on its link: the watch
// finds the device gone, and opens the link again once it is there.
TEST(WatchedLines, ComeBackAfterTheSourceRestartsOnItsLink)
{
    const TemporaryFolder folder;
    const std::string link = folder / "hv";
    std::optional<ChildProgram> source;
    source.emplace(VIRTUAL_SOURCE_PROGRAM, std::vector<std::string>{"--link", link});
    ASSERT_FALSE(source->FirstLine().empty());
    std::vector<std::string> arguments = Watch;
    arguments.insert(arguments.end(), {"--port", link});
    ChildProgram watch(LORT_PROGRAM, arguments);
    std::this_thread::sleep_for(1s);
    source->Signal(SIGTERM);
    source->Wait();
    std::this_thread::sleep_for(LineAway);
    source.emplace(VIRTUAL_SOURCE_PROGRAM, std::vector<std::string>{"--link", link});
    ASSERT_FALSE(source->FirstLine().empty());
    EXPECT_EQ(watch.Wait(), 1);
    ExpectLineCameBack(watch, "the device is gone");
    source->Signal(SIGTERM);
    source->Wait();
    // The source started again logs each request it answered.
    EXPECT_NE(source->Errors().find("request 0x50 0x6B 0x0 0x52"), std::string::npos)
        << source->Errors();
}

// lort serve keeps its line as a watch does: the virtual source ended under it and started
// again on its link, the server says the line went and came back, the watch's checks meanwhile
// are closed, and its clients are answered again.
TEST(ServedLines, ComeBackAfterTheSourceRestartsOnItsLink)
{
    const TemporaryFolder folder;
    const std::string link = folder / "hv";
    std::optional<ChildProgram> source;
    source.emplace(VIRTUAL_SOURCE_PROGRAM, std::vector<std::string>{"--link", link});
    ASSERT_FALSE(source->FirstLine().empty());
    ChildProgram server(LORT_PROGRAM, {"serve", "--port", link, "--http", "127.0.0.1:0", "--watch",
                                       "80", "--every", "0.2"});
    const std::string& started = server.ErrorsOnceTheyHold("serving http on", 5s);
    const std::size_t at = started.find("127.0.0.1:", started.find("serving http on"));
    ASSERT_NE(at, std::string::npos) << started;
    const std::string sources =
        "http://" + started.substr(at, started.find('\n', at) - at) + "/api/sources";
    std::this_thread::sleep_for(600ms);
    source->Signal(SIGTERM);
    source->Wait();
    std::this_thread::sleep_for(LineAway);
    source.emplace(VIRTUAL_SOURCE_PROGRAM, std::vector<std::string>{"--link", link});
    ASSERT_FALSE(source->FirstLine().empty());
    const std::string& said = server.ErrorsOnceTheyHold("lort: the line is back", 5s);
    EXPECT_NE(said.find("lort: the line is gone: the device is gone\n"), std::string::npos) << said;
    EXPECT_NE(said.find("lort: the line is back\n"), std::string::npos) << said;
    std::this_thread::sleep_for(500ms);
    const std::string answer = RunToEnd("/usr/bin/curl", {"-s", sources}).output;
    EXPECT_NE(answer.find("\"state\":\"up\""), std::string::npos) << answer;
    EXPECT_EQ(answer.find("\"closed\":0}"), std::string::npos) << answer;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 143);
    source->Signal(SIGTERM);
    source->Wait();
}

// A scan through ser2net restarted under it opens the line again and asks the address again:
// it finds the source at its address and nothing else, as if the line had stayed. Through
// ser2net stopped for good, it says why it cannot go on, and what it found.
TEST(ScannedLines, ComeBackOrStopTheScanWithWhatWasFound)
{
    VirtualSource source{VirtualSourceSettings{}};
    source.Start();
    Ser2net server(source.PortName(), {Accepter::Rfc2217});
    const std::string name =
        "rfc2217://127.0.0.1:" + std::to_string(server.Port(Accepter::Rfc2217));
    const std::vector<std::string> scan{"scan", "--from", "76", "--to", "90", "--port", name};

    ChildProgram restarted(LORT_PROGRAM, scan);
    std::this_thread::sleep_for(800ms);
    server.Stop();
    server.Restart();
    EXPECT_EQ(restarted.Wait(), 0) << restarted.Errors();
    EXPECT_EQ(restarted.Output(), "80  в сети  0.000 кВ  0.000 мА\n");
    EXPECT_EQ(restarted.Errors(), "");

    // Past the source at 80, found about 2 s into the scan.
    ChildProgram stopped(LORT_PROGRAM, scan);
    std::this_thread::sleep_for(3s);
    server.Stop();
    EXPECT_EQ(stopped.Wait(), 69);
    EXPECT_EQ(stopped.Output(), "80  в сети  0.000 кВ  0.000 мА\n");
    const std::vector<std::string> errors = LinesOf(stopped.Errors());
    ASSERT_EQ(errors.size(), 3u) << stopped.Errors();
    EXPECT_EQ(errors[0] + "\n", LineGone("the server closed the connection"));
    EXPECT_EQ(errors[1] + "\n", PortUnavailable(name, "на этом порту нет сервера"));
    EXPECT_TRUE(errors[2].starts_with("lort: scan stopped after address ")) << errors[2];
    EXPECT_TRUE(errors[2].ends_with("; found: 80")) << errors[2];
}

} // namespace
