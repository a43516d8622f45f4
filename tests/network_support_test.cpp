// The network line's test support on loopback: ser2net and pyserial's server in front of a
// device, and the relay that slows the network down, each doing what the network line's tests
// take it to do.
#include "tests/delay_relay.h"
#include "tests/device_opens.h"
#include "tests/loopback.h"
#include "tests/pseudo_terminal.h"
#include "tests/pyserial_server.h"
#include "tests/serial_server.h"
#include "tools/virtual_source/virtual_source.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t IAC = 255;
constexpr std::uint8_t WILL = 251;
constexpr std::uint8_t DO = 253;
constexpr std::uint8_t DONT = 254;
constexpr std::uint8_t SB = 250;
constexpr std::uint8_t SE = 240;
constexpr std::uint8_t ComPortOption = 44;

const Bytes CheckAt80{0x50, 0x6B, 0x00, 0x52};

bool Contains(const Bytes& bytes, const Bytes& part)
{
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// One end of a TCP connection on loopback, as a client or as a server's accepted end.
class Peer
{
  public:
    explicit Peer(int fd) : fd(fd)
    {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Peer() { Close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    static Peer To(std::uint16_t port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << "127.0.0.1:" << port;
        return Peer(fd);
    }

    void Send(const Bytes& bytes)
    {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Reads until what came contains `part`, the other end closes, or `wait` is over; all
    // that came so far, this read's and earlier ones'.
    const Bytes& ReadUntil(const Bytes& part, std::chrono::milliseconds wait = 2s)
    {
        const auto giveUp = Clock::now() + wait;
        while (!Contains(received, part) && !closed && ReadSome(giveUp)) {
        }
        return received;
    }
    // Whether the other end closes within `wait`, reading what comes before.
    bool ClosesWithin(std::chrono::milliseconds wait)
    {
        const auto giveUp = Clock::now() + wait;
        while (!closed && ReadSome(giveUp)) {
        }
        return closed;
    }
    // Reads what comes in one read, waiting at most until `giveUp`; false on time-out.
    bool ReadSome(Clock::time_point giveUp)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        pollfd watched{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            return false;
        std::uint8_t chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        closed = got <= 0;
        if (got > 0) {
            received.insert(received.end(), chunk, chunk + got);
            arrivals.push_back({Clock::now(), received.size()});
        }
        return true;
    }
    void Close()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    struct Arrival {
        Clock::time_point at;
        std::size_t total; // bytes received by then
    };
    Bytes received;
    std::vector<Arrival> arrivals;
    bool closed = false;

  private:
    int fd;
};

// A server of the test's on a loopback port of the system's choice, for the relay to reach.
class Listener
{
  public:
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd, 4), 0);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }

    Peer Accept()
    {
        pollfd watched{fd, POLLIN, 0};
        EXPECT_EQ(poll(&watched, 1, 2000), 1) << "nobody connected";
        return Peer(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
    }

    std::uint16_t port = 0;

  private:
    int fd;
};

// What ser2net's accepters and pyserial's server answer to a client's WILL COM-PORT-OPTION.
const Bytes AgreesToPortControl{IAC, DO, ComPortOption};
const Bytes RefusesPortControl{IAC, DONT, ComPortOption};

struct AccepterCase {
    const char* name;
    Accepter accepter;
    bool telnet;       // 0xFF doubled both ways
    Bytes portControl; // Telnet's: what it says of the option once the client offers it
};

class Ser2netAccepters : public testing::TestWithParam<AccepterCase>
{
};

// Bytes both ways, 0xFF among them, and the port control that each accepter offers.
TEST_P(Ser2netAccepters, CarryTheLinesBytesAsTheirProtocolHasThem)
{
    const AccepterCase& c = GetParam();
    PseudoTerminal line;
    const Ser2net server(line.PortName(), {Accepter::Rfc2217, Accepter::Raw, Accepter::Telnet});
    Peer client = Peer::To(server.Port(c.accepter));
    if (c.telnet) {
        client.Send({IAC, WILL, ComPortOption});
        EXPECT_TRUE(Contains(client.ReadUntil(c.portControl), c.portControl));
    } else {
        // Nothing comes before the line's own bytes; waited for, as the device opens then.
        EXPECT_FALSE(client.ReadSome(Clock::now() + 200ms));
    }

    client.Send(c.telnet ? Bytes{0x41, IAC, IAC, 0x42} : Bytes{0x41, IAC, 0x42});
    EXPECT_EQ(line.Receive(3, 2000ms), (Bytes{0x41, IAC, 0x42}));
    line.Send({0x50, IAC, 0x6B});
    const Bytes expected = c.telnet ? Bytes{0x50, IAC, IAC, 0x6B} : Bytes{0x50, IAC, 0x6B};
    const Bytes& got = client.ReadUntil(expected);
    if (c.telnet) {
        EXPECT_TRUE(Contains(got, expected));
    } else {
        EXPECT_EQ(got, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NetworkSupport, Ser2netAccepters,
    testing::Values(AccepterCase{"Rfc2217", Accepter::Rfc2217, true, AgreesToPortControl},
                    AccepterCase{"Raw", Accepter::Raw, false, {}},
                    AccepterCase{"Telnet", Accepter::Telnet, true, RefusesPortControl}),
    [](const auto& info) { return std::string(info.param.name); });

// A look at the port that opened the device would hold it, and keep a console that tries the
// device itself out.
TEST(Ser2net, ListensWithoutOpeningTheDeviceUntilAClientComes)
{
    PseudoTerminal line;
    DeviceOpens opens(line.PortName());
    const Ser2net server(line.PortName(), {Accepter::Rfc2217, Accepter::Raw});
    EXPECT_NE(server.Port(Accepter::Rfc2217), server.Port(Accepter::Raw));
    EXPECT_EQ(opens.Count(), 0);

    Peer client = Peer::To(server.Port(Accepter::Raw));
    const auto giveUp = Clock::now() + 2s;
    while (opens.Count() == 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(5ms);
    EXPECT_GT(opens.Count(), 0);
}

TEST(Ser2net, TurnsAwayASecondClientWhileTheFirstHasTheLine)
{
    PseudoTerminal line;
    const Ser2net server(line.PortName(), {Accepter::Rfc2217});
    Peer first = Peer::To(server.Port(Accepter::Rfc2217));
    first.ReadUntil(AgreesToPortControl);
    Peer second = Peer::To(server.Port(Accepter::Rfc2217));
    EXPECT_TRUE(second.ClosesWithin(2s));
    const std::string said(second.received.begin(), second.received.end());
    EXPECT_NE(said.find("Port already in use\r\n"), std::string::npos) << said;

    // The first still has the line.
    line.Send({0x50});
    EXPECT_TRUE(Contains(first.ReadUntil({0x50}), {0x50}));
}

TEST(Ser2net, StoppedEarlyClosesItsClientsConnection)
{
    PseudoTerminal line;
    Ser2net server(line.PortName(), {Accepter::Raw});
    Peer client = Peer::To(server.Port(Accepter::Raw));
    client.Send({0x41});
    ASSERT_EQ(line.Receive(1, 2000ms), Bytes{0x41});
    server.Stop();
    EXPECT_TRUE(client.ClosesWithin(2s));
}

TEST(Ser2net, ServesTheVirtualSource)
{
    VirtualSource source(VirtualSourceSettings{});
    source.Start();
    const Ser2net server(source.PortName(), {Accepter::Raw});
    Peer client = Peer::To(server.Port(Accepter::Raw));
    client.Send(CheckAt80);
    const auto giveUp = Clock::now() + 2s;
    while (client.received.size() < 8 && client.ReadSome(giveUp)) {
    }
    ASSERT_EQ(source.History().size(), 1u);
    EXPECT_EQ(client.received, source.History()[0].sent);
}

// A subnegotiation of the COM-PORT-OPTION, from the client or the server.
Bytes PortCommand(std::uint8_t command, const Bytes& value)
{
    Bytes bytes{IAC, SB, ComPortOption, command};
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.insert(bytes.end(), {IAC, SE});
    return bytes;
}

constexpr std::uint8_t SetBaudrate = 1;
constexpr std::uint8_t SetControl = 5;
constexpr std::uint8_t ServerAnswer = 100; // added to the client's command
constexpr std::uint8_t DtrOn = 8;
const Bytes Baud9600{0x00, 0x00, 0x25, 0x80};

TEST(PyserialServer, AnswersPortControlAndCarriesEscapedBytes)
{
    PseudoTerminal line;
    PyserialServer server(line.PortName());
    Peer client = Peer::To(server.Port());
    client.Send({IAC, WILL, ComPortOption});
    EXPECT_TRUE(Contains(client.ReadUntil(AgreesToPortControl), AgreesToPortControl));
    client.Send(PortCommand(SetBaudrate, {0x00, 0x00, 0x00, 0x00}));
    const Bytes rate = PortCommand(SetBaudrate + ServerAnswer, Baud9600);
    EXPECT_TRUE(Contains(client.ReadUntil(rate), rate));
    // Where ser2net leaves DTR unanswered on a pseudo-terminal.
    client.Send(PortCommand(SetControl, {DtrOn}));
    const Bytes dtr = PortCommand(SetControl + ServerAnswer, {DtrOn});
    EXPECT_TRUE(Contains(client.ReadUntil(dtr), dtr));

    client.Send({0x41, IAC, IAC, 0x42});
    EXPECT_EQ(line.Receive(3, 2000ms), (Bytes{0x41, IAC, 0x42}));
    line.Send({0x50, IAC, 0x6B});
    EXPECT_TRUE(Contains(client.ReadUntil({0x50, IAC, IAC, 0x6B}), {0x50, IAC, IAC, 0x6B}));
}

TEST(PyserialServer, ServesTheNextClientAndEndsInOrderOnSigterm)
{
    PseudoTerminal line;
    PyserialServer server(line.PortName());
    {
        Peer first = Peer::To(server.Port());
        first.ReadUntil(Bytes{IAC, WILL, ComPortOption});
    }
    Peer second = Peer::To(server.Port());
    const Bytes offer{IAC, WILL, ComPortOption};
    EXPECT_TRUE(Contains(second.ReadUntil(offer), offer));
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_TRUE(second.ClosesWithin(2s));
}

TEST(PyserialServer, ThatCannotOpenItsDeviceIsRefused)
{
    EXPECT_THROW(PyserialServer("/dev/no-such-port"), std::runtime_error);
}

// The relay to a server of the test's, with the server's end of the relayed connection.
struct Relayed {
    explicit Relayed(const RelayTiming& timing)
        : relay(target.port, timing), client(Peer::To(relay.Port())), server(target.Accept())
    {
    }
    Listener target;
    DelayRelay relay;
    Peer client;
    Peer server;
};

// How long after `from` the first `count` bytes had come.
std::chrono::milliseconds TimeToReceive(Peer& peer, std::size_t count, Clock::time_point from)
{
    const auto giveUp = Clock::now() + 2s;
    while (peer.received.size() < count && peer.ReadSome(giveUp)) {
    }
    for (const Peer::Arrival& arrival : peer.arrivals)
        if (arrival.total >= count)
            return std::chrono::duration_cast<std::chrono::milliseconds>(arrival.at - from);
    ADD_FAILURE() << "only " << peer.received.size() << " of " << count << " bytes came";
    return 0ms;
}

TEST(DelayRelay, HoldsEachDirectionForItsDelay)
{
    Relayed relayed({.delay = 100ms});
    auto sent = Clock::now();
    relayed.client.Send({0x50, 0x6B});
    const auto there = TimeToReceive(relayed.server, 2, sent);
    EXPECT_GE(there, 100ms);
    EXPECT_LT(there, 600ms);

    sent = Clock::now();
    relayed.server.Send({0x50, 0x6B, 0x00});
    const auto back = TimeToReceive(relayed.client, 3, sent);
    EXPECT_GE(back, 100ms);
    EXPECT_LT(back, 600ms);
    EXPECT_EQ(relayed.client.received, (Bytes{0x50, 0x6B, 0x00}));
}

// Chunks sent 40 ms apart, each held 30 ± 20 ms: each stays within its bounds, in order, and
// the holds differ.
TEST(DelayRelay, JittersEachChunkWithinItsBoundsKeepingTheirOrder)
{
    Relayed relayed({.delay = 30ms, .jitter = 20ms, .seed = 7});
    constexpr std::size_t Chunks = 12;
    std::vector<Clock::time_point> sent(Chunks);
    Bytes inOrder;
    for (std::size_t i = 0; i < Chunks; ++i)
        inOrder.push_back(static_cast<std::uint8_t>(i));
    // Sent while the server's end is read, so that each arrival is seen when it comes.
    std::jthread sender([&] {
        for (std::size_t i = 0; i < Chunks; ++i) {
            sent[i] = Clock::now();
            relayed.client.Send({inOrder[i]});
            std::this_thread::sleep_for(40ms);
        }
    });
    const auto giveUp = Clock::now() + 3s;
    while (relayed.server.received.size() < Chunks && relayed.server.ReadSome(giveUp)) {
    }
    sender.join();

    ASSERT_EQ(relayed.server.received, inOrder);
    std::vector<std::chrono::milliseconds> held;
    for (std::size_t i = 0; i < Chunks; ++i) {
        held.push_back(TimeToReceive(relayed.server, i + 1, sent[i]));
        EXPECT_GE(held.back(), 10ms) << "chunk " << i;
        EXPECT_LT(held.back(), 500ms) << "chunk " << i;
    }
    const auto [shortest, longest] = std::minmax_element(held.begin(), held.end());
    EXPECT_GE(*longest - *shortest, 5ms);
}

TEST(DelayRelay, PassesAReplyOnAByteAtATime)
{
    Relayed relayed({.byteGap = 30ms});
    const auto sent = Clock::now();
    relayed.server.Send({1, 2, 3, 4, 5, 6, 7, 8});
    for (std::size_t count = 1; count <= 8; ++count)
        EXPECT_GE(TimeToReceive(relayed.client, count, sent), 30ms * (count - 1))
            << "byte " << count;
    EXPECT_EQ(relayed.client.received, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

struct CloseCase {
    const char* name;
    bool clientCloses;
};

class RelayCloses : public testing::TestWithParam<CloseCase>
{
};

// What was sent before the close comes first, then the close, after the delay.
TEST_P(RelayCloses, EitherSidesCloseAfterWhatItSent)
{
    Relayed relayed({.delay = 50ms});
    Peer& closer = GetParam().clientCloses ? relayed.client : relayed.server;
    Peer& other = GetParam().clientCloses ? relayed.server : relayed.client;
    const auto sent = Clock::now();
    closer.Send({0x42});
    closer.Close();
    EXPECT_TRUE(other.ClosesWithin(2s));
    EXPECT_GE(Clock::now() - sent, 50ms);
    EXPECT_EQ(other.received, Bytes{0x42});
}

INSTANTIATE_TEST_SUITE_P(NetworkSupport, RelayCloses,
                         testing::Values(CloseCase{"ByTheClient", true},
                                         CloseCase{"ByTheServer", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DelayRelay, ClosesAClientWhoseServerIsNotThere)
{
    std::uint16_t nobody = 0;
    {
        const Listener gone;
        nobody = gone.port;
    }
    const DelayRelay relay(nobody, {.delay = 100ms});
    Peer client = Peer::To(relay.Port());
    EXPECT_TRUE(client.ClosesWithin(2s));
}

TEST(DelayRelay, EndsPromptlyWithBytesStillHeldAndClosesBothSides)
{
    Listener target;
    std::optional<DelayRelay> relay(std::in_place, target.port, RelayTiming{.delay = 10s});
    Peer client = Peer::To(relay->Port());
    Peer server = target.Accept();
    client.Send({0x50});
    std::this_thread::sleep_for(20ms);
    const auto ending = Clock::now();
    relay.reset();
    EXPECT_LT(Clock::now() - ending, 1s);
    EXPECT_TRUE(client.ClosesWithin(1s));
    EXPECT_TRUE(server.ClosesWithin(1s));
}

// The whole of a far line: the virtual source behind ser2net, over a slow network.
TEST(DelayRelay, ASourceBehindSer2netAnswersOverASlowNetwork)
{
    VirtualSource source(VirtualSourceSettings{});
    source.Start();
    const Ser2net server(source.PortName(), {Accepter::Raw});
    const DelayRelay relay(server.Port(Accepter::Raw), {.delay = 50ms, .jitter = 10ms});
    Peer client = Peer::To(relay.Port());
    const auto sent = Clock::now();
    client.Send(CheckAt80);
    const auto answered = TimeToReceive(client, 8, sent);
    EXPECT_GE(answered, 80ms); // there and back
    ASSERT_EQ(source.History().size(), 1u);
    EXPECT_EQ(client.received, source.History()[0].sent);
}

} // namespace
