// The port channel on a network line: names that reach a serial server on loopback, the
// server's refusals with their reasons, the Telnet details real servers differ in, and the
// exchange through ser2net and pyserial's server to the virtual source, on a fast network and
// on a slow one.
#include "protocol/exchange.h"
#include "serial/port_state.h"
#include "tests/delay_relay.h"
#include "tests/loopback.h"
#include "tests/pyserial_server.h"
#include "tests/scripted_server.h"
#include "tests/serial_server.h"
#include "tools/virtual_source/virtual_source.h"
#include "words/port_warnings.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view FirstLine = "     COM порт недоступен!\n";

// Every warning box the console would show for the opens of a test.
class NetworkLine : public testing::Test
{
  protected:
    // Opens the port; how long that took.
    Clock::duration Open(const std::string& name)
    {
        const Clock::time_point start = Clock::now();
        if (const std::optional<OpenFailure> failure = OpenPort(name))
            warnings.push_back(PortWarningText(*failure));
        return Clock::now() - start;
    }

    std::vector<std::string> warnings;
};

const Bytes CheckAt80{0x50, 0x6B, 0x00, 0x52};
// The link check of the one address whose request ends in 0xFF, and a reply to it that holds
// 0xFF twice, once as its checksum: Telnet must double each in its direction.
const Bytes CheckAt230{0xE6, 0x6B, 0x00, 0xFF};
const Bytes ReplyWith0xFF{0xE6, 0x6B, 0x00, 0xFF, 0x00, 0xA0, 0x00, 0xFF};
const Bytes LongReplyAt80{0x50, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDF};

// What the console reads for a link check, and whether it passed.
struct Reading {
    LinkState state;
    Bytes reply;
};

Reading CheckLink(const char* address)
{
    const ExchangeResult result = RunExchange(CommandCheck, address, QuietObserver);
    return {result.state, Bytes(RxBuffer.begin(), RxBuffer.begin() + LongReply::Length)};
}

struct Refusal {
    const char* name;
    // Makes what the port name reaches, held for the test, and gives the name.
    std::function<std::shared_ptr<void>(std::string& portName)> reach;
    const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class Refusals : public NetworkLine, public testing::WithParamInterface<Refusal>
{
};

template <typename Server, typename... Arguments> auto Reach(Arguments... arguments)
{
    return [=](std::string& portName) {
        auto server = std::make_shared<Server>(arguments...);
        portName = server->Name();
        return std::shared_ptr<void>(server);
    };
}

// Each opens nothing, and says why within the bound, long before the system's own time-out.
TEST_P(Refusals, SayWhyWithinTwoSeconds)
{
    std::string portName;
    const std::shared_ptr<void> held = GetParam().reach(portName);
    const Clock::duration took = Open(portName);
    EXPECT_FALSE(PortIsOpen());
    EXPECT_LT(took, 2500ms);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], std::string(FirstLine) + "«" + portName + "»: " + GetParam().reason);
}

ServerPlay Playing(ServerPlay::Start start)
{
    ServerPlay play;
    play.start = start;
    return play;
}

std::shared_ptr<void> NothingListening(std::string& portName)
{
    // A port that was listening a moment ago, and is closed now.
    std::uint16_t port = 0;
    {
        ScriptedServer gone{ServerPlay{}};
        port =
            static_cast<std::uint16_t>(std::stoi(gone.Name().substr(gone.Name().rfind(':') + 1)));
    }
    portName = "rfc2217://127.0.0.1:" + std::to_string(port);
    return nullptr;
}

// ser2net with its port in use by another client, which it tells a new one by closing at once,
// after a line of text on a raw accepter.
class BusySer2net
{
  public:
    explicit BusySer2net(Accepter accepter)
        : server(source.PortName(), {accepter}),
          scheme(accepter == Accepter::Raw ? "socket" : "rfc2217")
    {
        source.Start();
        const sockaddr_in address = Loopback(server.Port(accepter));
        holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("ser2net takes no connection");
        // Until ser2net has the device open for the first client, the port is free.
        std::this_thread::sleep_for(200ms);
        port = server.Port(accepter);
    }
    ~BusySer2net() { close(holder); }

    std::string Name() const { return scheme + "://127.0.0.1:" + std::to_string(port); }

  private:
    VirtualSource source{VirtualSourceSettings{}};
    Ser2net server;
    std::string scheme;
    int holder = -1;
    std::uint16_t port = 0;
};

INSTANTIATE_TEST_SUITE_P(
    Servers, Refusals,
    testing::Values(
        Refusal{"Refused", NothingListening, "на этом порту нет сервера"},
        Refusal{"UnknownHost",
                [](std::string& portName) {
                    portName = "rfc2217://no-such-host.invalid:4001";
                    return std::shared_ptr<void>();
                },
                "нет такого сервера"},
        Refusal{"HostSilent", Reach<UnansweringHost>(), "сервер не отвечает"},
        // Neither a raw server nor anything else that says nothing is asked to set a line.
        Refusal{"ServerSilent", Reach<ScriptedServer>(Playing(ServerPlay::Start::Silent)),
                "сервер не управляет портом (RFC 2217)"},
        Refusal{"ClosesAtOnce", Reach<ScriptedServer>(Playing(ServerPlay::Start::Closes)),
                "порт занят на сервере"},
        Refusal{"NoPortControl",
                Reach<ScriptedServer>(Playing(ServerPlay::Start::RefusesPortControl)),
                "сервер не управляет портом (RFC 2217)"},
        Refusal{"BusyRfc2217", Reach<BusySer2net>(Accepter::Rfc2217), "порт занят на сервере"},
        Refusal{"BusyRaw", Reach<BusySer2net>(Accepter::Raw), "порт занят на сервере"}),
    [](const auto& info) { return std::string(info.param.name); });

// A server of the other kind than the name says: refused with its reason, and not one byte
// reaches the line behind it. An RFC 2217 client writes nothing until the server has begun
// Telnet, which a raw server never does; a raw one sends no request to a server that has.
struct WrongKind {
    const char* name;
    Accepter accepter;
    const char* scheme;
    const char* reason;
};

void PrintTo(const WrongKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class WrongKinds : public NetworkLine, public testing::WithParamInterface<WrongKind>
{
};

TEST_P(WrongKinds, AreRefusedWithNothingOnTheLine)
{
    PseudoTerminal line;
    Ser2net server(line.PortName(), {GetParam().accepter});
    const std::string name = std::string(GetParam().scheme) +
                             "://127.0.0.1:" + std::to_string(server.Port(GetParam().accepter));
    EXPECT_LT(Open(name), 2500ms);
    EXPECT_FALSE(PortIsOpen());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], std::string(FirstLine) + "«" + name + "»: " + GetParam().reason);
    EXPECT_EQ(line.Receive(64, 300ms), Bytes{});
}

INSTANTIATE_TEST_SUITE_P(Servers, WrongKinds,
                         testing::Values(WrongKind{"RawAsRfc2217", Accepter::Raw, "rfc2217",
                                                   "сервер не управляет портом (RFC 2217)"},
                                         WrongKind{"Rfc2217AsRaw", Accepter::Rfc2217, "socket",
                                                   "сервер говорит Telnet: нужен rfc2217://"},
                                         WrongKind{"TelnetAsRaw", Accepter::Telnet, "socket",
                                                   "сервер говорит Telnet: нужен rfc2217://"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ser2net keeps its device a moment after a client has gone, and meanwhile turns the next one
// away as busy: opened one after the other, as scripts do, through one accepter and through
// two of the same device in turn, each line opens and its source answers.
TEST_F(NetworkLine, ClientAfterClientIsNeverTurnedAway)
{
    VirtualSource source{VirtualSourceSettings{}};
    source.Start();
    Ser2net server(source.PortName(), {Accepter::Rfc2217, Accepter::Raw});
    const std::string rfc2217 =
        "rfc2217://127.0.0.1:" + std::to_string(server.Port(Accepter::Rfc2217));
    const std::string raw = "socket://127.0.0.1:" + std::to_string(server.Port(Accepter::Raw));
    int up = 0;
    for (int check = 0; check < 40; ++check) {
        Open(check < 20 ? rfc2217 : check % 2 ? rfc2217 : raw);
        up += CheckLink("80").state == LinkState::LinkUp;
    }
    EXPECT_EQ(up, 40);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
}

TEST_F(NetworkLine, NameThatReachesNoServerOpensNothing)
{
    Open("rfc2217://127.0.0.1:4001/path");
    EXPECT_FALSE(PortIsOpen());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], std::string(FirstLine) + "недопустимое имя порта");
}

struct ServerCase {
    const char* name;
    ServerPlay play;
    const char* address;
    Bytes request; // as the line behind the server has it
    Bytes reply;
};

void PrintTo(const ServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerDetails : public NetworkLine, public testing::WithParamInterface<ServerCase>
{
};

TEST_P(ServerDetails, LeaveTheExchangeAsOnALocalLine)
{
    ScriptedServer server(GetParam().play);
    Open(server.Name());
    ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
    const Reading reading = CheckLink(GetParam().address);
    EXPECT_EQ(reading.state, LinkState::LinkUp);
    EXPECT_EQ(reading.reply, GetParam().reply);
    EXPECT_EQ(server.Received(), GetParam().request);
}

ServerPlay Answering(Bytes reply, bool modemLines = false, Bytes beforePurgeAnswer = {})
{
    ServerPlay play;
    play.reply = std::move(reply);
    play.answersModemLines = modemLines;
    play.beforePurgeAnswer = std::move(beforePurgeAnswer);
    return play;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerDetails,
    testing::Values(
        // ser2net with a pseudo-terminal behind it never answers for DTR and RTS.
        ServerCase{"ModemLinesUnanswered", Answering(LongReplyAt80), "80", CheckAt80,
                   LongReplyAt80},
        ServerCase{"ModemLinesAnswered", Answering(LongReplyAt80, true), "80", CheckAt80,
                   LongReplyAt80},
        ServerCase{"ByteFFBothWays", Answering(ReplyWith0xFF), "230", CheckAt230, ReplyWith0xFF},
        // Bytes the line held before the purge are no reply, even a whole valid one.
        ServerCase{"HeldBeforePurge",
                   Answering(LongReplyAt80, false, {0x50, 0x6B, 0x80, 0x10, 0x27, 0, 0, 0x5C}),
                   "80", CheckAt80, LongReplyAt80}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that goes away between presses leaves the port as a device that disappears: the
// press finds no reply, at once, with nothing sent, the port is lost, and opening the name
// again reaches the server once more.
TEST_F(NetworkLine, ServerGoneBetweenPressesIsALostPort)
{
    ScriptedServer server(Answering(LongReplyAt80));
    Open(server.Name());
    ASSERT_EQ(CheckLink("80").state, LinkState::LinkUp);
    EXPECT_EQ(PortLost(), std::nullopt);
    server.HangUp();
    std::this_thread::sleep_for(100ms);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(CheckLink("80").state, LinkState::LinkLost);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(PortLost(), (PortLoss{PortLoss::ServerClosed, false}));
    Open(server.Name());
    EXPECT_EQ(PortLost(), std::nullopt);
    EXPECT_EQ(CheckLink("80").state, LinkState::LinkUp);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
}

// A purge answered only after its press has given up: the line cannot know that the request
// behind it reached the server, and lets the connection go at once, so that nothing of it can
// reach the source later. The presses after it send nothing, until the name is opened again.
TEST_F(NetworkLine, PurgeAnsweredTooLateLetsTheLineGo)
{
    ServerPlay play = Answering(LongReplyAt80);
    play.firstAnswerDelay = 600ms;
    ScriptedServer server(play);
    Open(server.Name());
    ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
    EXPECT_EQ(CheckLink("80").state, LinkState::LinkLost);
    EXPECT_EQ(PortLost(), (PortLoss{PortLoss::NoAnswer, true}));
    for (int press = 0; press < 2; ++press) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(CheckLink("80").state, LinkState::LinkLost);
        EXPECT_LT(Clock::now() - start, ReplyWaitMs * 1ms + 100ms);
    }
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(server.Received(), CheckAt80);
    Open(server.Name());
    EXPECT_EQ(CheckLink("80").state, LinkState::LinkUp);
    EXPECT_EQ(server.Connections(), 2);
}

// The virtual source behind a real server: the readings come through, and follow the source.
class ThroughServer : public NetworkLine
{
  protected:
    void Expect(const std::string& portName)
    {
        Open(portName);
        ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
        const ExchangeResult checked = RunExchange(CommandCheck, "80", QuietObserver);
        EXPECT_EQ(checked.state, LinkState::LinkUp);
        EXPECT_EQ(RunExchange(CommandStart, "80", QuietObserver).state, LinkState::LinkUp);
        const ExchangeResult up = RunExchange(CommandUp, "80", QuietObserver);
        EXPECT_EQ(up.state, LinkState::LinkUp);
        ASSERT_TRUE(up.readings.has_value());
        EXPECT_NEAR(up.readings->kilovolts, 0.5, 1e-9);
    }

    VirtualSource source{VirtualSourceSettings{}};
};

TEST_F(ThroughServer, Ser2netRfc2217)
{
    source.Start();
    Ser2net server(source.PortName(), {Accepter::Rfc2217});
    Expect("rfc2217://127.0.0.1:" + std::to_string(server.Port(Accepter::Rfc2217)));
}

TEST_F(ThroughServer, Ser2netRaw)
{
    source.Start();
    Ser2net server(source.PortName(), {Accepter::Raw});
    Expect("socket://127.0.0.1:" + std::to_string(server.Port(Accepter::Raw)));
}

TEST_F(ThroughServer, PyserialRfc2217)
{
    source.Start();
    PyserialServer server(source.PortName());
    Expect("rfc2217://127.0.0.1:" + std::to_string(server.Port()));
}

// A far server, further than a local line's time-outs reach, and a reply that comes a byte at
// a time.
class SlowNetwork : public NetworkLine
{
  protected:
    void SetUp() override
    {
        source.Start();
        server.emplace(source.PortName(), std::vector<Accepter>{Accepter::Rfc2217});
    }

    std::string Relayed(const RelayTiming& timing)
    {
        relay.emplace(server->Port(Accepter::Rfc2217), timing);
        return "rfc2217://127.0.0.1:" + std::to_string(relay->Port());
    }

    VirtualSource source{VirtualSourceSettings{}};
    std::optional<Ser2net> server;
    std::optional<DelayRelay> relay;
};

TEST_F(SlowNetwork, EveryLinkCheckIsUp)
{
    Open(Relayed(RelayTiming{150ms, 20ms, 0ms, 7}));
    ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
    int up = 0;
    for (int check = 0; check < 15; ++check)
        up += RunExchange(CommandCheck, "80", QuietObserver).state == LinkState::LinkUp;
    EXPECT_EQ(up, 15);
}

TEST_F(SlowNetwork, ReplyThatComesAByteAtATimeIsWhole)
{
    Open(Relayed(RelayTiming{0ms, 0ms, 5ms, 1}));
    ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
    for (int check = 0; check < 3; ++check)
        EXPECT_EQ(RunExchange(CommandCheck, "80", QuietObserver).state, LinkState::LinkUp);
}

// Nobody at 81: the press ends within a local line's silent press and two round trips.
TEST_F(SlowNetwork, SilentSourceEndsItsPressInBoundedTime)
{
    Open(Relayed(RelayTiming{100ms, 20ms, 0ms, 3}));
    ASSERT_TRUE(PortIsOpen()) << testing::PrintToString(warnings);
    const auto localSilent = std::chrono::milliseconds(ReplyWaitMs + SilentReadMs(8));
    for (int press = 0; press < 3; ++press) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(RunExchange(CommandCheck, "81", QuietObserver).state, LinkState::LinkLost);
        EXPECT_LT(Clock::now() - start, localSilent + 2 * 240ms + 100ms);
    }
}

} // namespace
