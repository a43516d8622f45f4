/*
 * Runs whole exchanges over a pseudo-terminal and checks the request bytes, the verdict on the
 * reply, the readings and what the observer is shown. The fixture opens the port on the device
 * before each test, and Run records the observer's requests and replies while the test, or a
 * thread it starts, plays the source. The parameterised suites cover request encoding and reply
 * judgement; the single tests after them cover what carries over between exchanges, the moment the
 * observer is called and the buffers left behind.
 */
#include "protocol/exchange.h"
#include "serial/port_state.h"
#include "sysutils/sysutils.h"
#include "tests/pseudo_terminal.h"
#include "tests/source_replies.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// A source on a pseudo-terminal, with the port open on it, and what the observer saw.
class Exchange : public testing::Test
{
  protected:
    void SetUp() override { OpenPort(device.PortName()); }

    // Blocks until the exchange is over, so a source that is to answer must already be running on
    // its own thread. The default address "80" goes out as 0x50.
    ExchangeResult Run(Command command, const char* address = "80")
    {
        // The spans own nothing, so the bytes are copied to keep them as they stood at the moment
        // of the call.
        const ExchangeObserver observer{[this](std::span<const std::uint8_t> request) {
                                            requests.emplace_back(request.begin(), request.end());
                                            // The line hands bytes on asynchronously, so give them
                                            // a moment to appear.
                                            if (probeLine)
                                                requestOnLineWhenShown =
                                                    device.Receive(4, 20ms).size() == 4;
                                        },
                                        [this](std::span<const std::uint8_t> reply) {
                                            replies.emplace_back(reply.begin(), reply.end());
                                        }};
        return RunExchange(command, address, observer);
    }

    PseudoTerminal device;
    std::vector<Bytes> requests;
    std::vector<Bytes> replies;
    bool probeLine = false; // whether the request observer looks at the line
    // Written only while probeLine is set, and overwritten by each request, so it tells of the
    // latest exchange alone.
    bool requestOnLineWhenShown = false;
};

struct WireCase {
    Command command;
    const char* address;
    Bytes request;
};

class RequestsOnTheWire : public Exchange, public testing::WithParamInterface<WireCase>
{
};

TEST_P(RequestsOnTheWire, CarryAddressCommandZeroAndChecksum)
{
    const WireCase& c = GetParam();
    // Nobody answers here, so the result is of no interest and is dropped.
    Run(c.command, c.address);
    // Asks for eight bytes where four are expected, so that anything sent after the request would
    // show up as a difference.
    EXPECT_EQ(device.Receive(8, 50ms), c.request);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], c.request);
}

// The five commands go to 1, 80 and 247, sent as 0x01, 0x50 and 0xF7. The last case is 336 = 256 +
// 80, so its request equals the one for 80.
INSTANTIATE_TEST_SUITE_P(Exchange, RequestsOnTheWire,
                         testing::Values(WireCase{CommandCheck, "1", {0x01, 0x6B, 0x00, 0x42}},
                                         WireCase{CommandStart, "1", {0x01, 0x64, 0x00, 0xDB}},
                                         WireCase{CommandStop, "1", {0x01, 0x65, 0x00, 0x2F}},
                                         WireCase{CommandUp, "1", {0x01, 0x68, 0x00, 0x6F}},
                                         WireCase{CommandDown, "1", {0x01, 0x69, 0x00, 0x9B}},
                                         WireCase{CommandCheck, "80", {0x50, 0x6B, 0x00, 0x52}},
                                         WireCase{CommandStart, "80", {0x50, 0x64, 0x00, 0xCB}},
                                         WireCase{CommandStop, "80", {0x50, 0x65, 0x00, 0x3F}},
                                         WireCase{CommandUp, "80", {0x50, 0x68, 0x00, 0x7F}},
                                         WireCase{CommandDown, "80", {0x50, 0x69, 0x00, 0x8B}},
                                         WireCase{CommandCheck, "247", {0xF7, 0x6B, 0x00, 0x1D}},
                                         WireCase{CommandStart, "247", {0xF7, 0x64, 0x00, 0x84}},
                                         WireCase{CommandStop, "247", {0xF7, 0x65, 0x00, 0x70}},
                                         WireCase{CommandUp, "247", {0xF7, 0x68, 0x00, 0x30}},
                                         WireCase{CommandDown, "247", {0xF7, 0x69, 0x00, 0xC4}},
                                         // The low eight bits of the number are the address.
                                         WireCase{CommandCheck, "336", {0x50, 0x6B, 0x00, 0x52}}),
                         [](const auto& info) {
                             // The command's number keeps the names unique and free of characters
                             // that gtest does not allow: 0x6B at address 80 becomes Code107At80.
                             return "Code" + std::to_string(int(info.param.command)) + "At" +
                                    info.param.address;
                         });

struct ReplyCase {
    const char* name;
    Command command;
    Bytes reply; // what the source sends, whole or not
    LinkState state;
    // Empty where no readings may be reported: for a lost link, and for start and stop even when
    // their reply passes.
    std::optional<Readings> readings;
};

class Replies : public Exchange, public testing::WithParamInterface<ReplyCase>
{
};

TEST_P(Replies, AreJudgedByLengthAndChecksum)
{
    const ReplyCase& c = GetParam();
    // Started before Run, which would otherwise wait for a reply that nobody sends. The thread is
    // joined when the test's scope ends.
    const std::jthread source = device.AnswerNextRequest(c.reply);
    const ExchangeResult result = Run(c.command);
    EXPECT_EQ(result.state, c.state);
    // Has to stop the test on a mismatch, because the comparison below dereferences both sides.
    ASSERT_EQ(result.readings.has_value(), c.readings.has_value());
    if (c.readings) {
        EXPECT_DOUBLE_EQ(result.readings->kilovolts, c.readings->kilovolts);
        EXPECT_DOUBLE_EQ(result.readings->milliamperes, c.readings->milliamperes);
    }
    // The observer sees the reply's full length, zeros standing for what did not come; the
    // result counts what came.
    const std::size_t length = DescribeCommand(c.command).replyLength;
    // For the Short case this is min(5, 8) = 5, though the observer is shown eight bytes.
    EXPECT_EQ(result.received, std::min(c.reply.size(), length));
    Bytes expected = c.reply;
    // Fills a short reply with zeros: five bytes of eight gain three, and a silent stop becomes
    // four zeros.
    expected.resize(length, 0x00);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], expected);
}

// Values come low byte first: D2 04 is 0x04D2 = 1234 and 2E 16 is 0x162E = 5678. With 0x00 in the
// third byte they read 12.34 and 5.678; with 0x88 both are ten times larger. For a start, 0x80 in
// that byte is an alarm and 0x7F is none, while a stop passes even with 0xFF. Damaged differs from
// the good reply in one bit, 2F for 2E, and a reply from address 0x11 still passes, as the address
// is not compared.
INSTANTIATE_TEST_SUITE_P(
    Exchange, Replies,
    testing::Values(ReplyCase{"CheckPassed", CommandCheck, CheckReplyWithReadings,
                              LinkState::LinkUp, Readings{12.34, 5.678}},
                    ReplyCase{"CheckHighRanges",
                              CommandCheck,
                              {0x50, 0x6B, 0x88, 0xD2, 0x04, 0x2E, 0x16, 0x01},
                              LinkState::LinkUp,
                              Readings{123.4, 56.78}},
                    ReplyCase{"UpPassed", CommandUp, CheckReplyWithReadings, LinkState::LinkUp,
                              Readings{12.34, 5.678}},
                    ReplyCase{"DownPassed", CommandDown, CheckReplyWithReadings, LinkState::LinkUp,
                              Readings{12.34, 5.678}},
                    ReplyCase{"FromAnotherAddress",
                              CommandCheck,
                              {0x11, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x3B},
                              LinkState::LinkUp,
                              Readings{12.34, 5.678}},
                    ReplyCase{"Damaged",
                              CommandCheck,
                              {0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2F, 0x16, 0x8C},
                              LinkState::LinkLost,
                              std::nullopt},
                    ReplyCase{"Short",
                              CommandCheck,
                              {0x50, 0x6B, 0x00, 0xD2, 0x04},
                              LinkState::LinkLost,
                              std::nullopt},
                    // A whole four-byte record where eight are due: the zeros after it would
                    // complete the checksum, but a reply must arrive whole.
                    ReplyCase{"FourByteRecordForLinkCheck",
                              CommandCheck,
                              {0x50, 0x6B, 0x00, 0x52},
                              LinkState::LinkLost,
                              std::nullopt},
                    ReplyCase{"Silent", CommandCheck, {}, LinkState::LinkLost, std::nullopt},
                    ReplyCase{"StartAlarm",
                              CommandStart,
                              {0x50, 0x64, 0x80, 0xB1},
                              LinkState::LinkAlarm,
                              std::nullopt},
                    ReplyCase{"StartNoAlarm",
                              CommandStart,
                              {0x50, 0x64, 0x7F, 0x1D},
                              LinkState::LinkUp,
                              std::nullopt},
                    ReplyCase{"StartAlarmDamaged",
                              CommandStart,
                              {0x50, 0x64, 0x80, 0xB2},
                              LinkState::LinkLost,
                              std::nullopt},
                    ReplyCase{"StopStatusIgnored",
                              CommandStop,
                              {0x50, 0x65, 0xFF, 0x93},
                              LinkState::LinkUp,
                              std::nullopt},
                    ReplyCase{"StopSilent", CommandStop, {}, LinkState::LinkLost, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The echo carries a valid checksum of its own, so only its length, four bytes where eight are
// due, gives it away.
TEST_F(Exchange, LineThatEchoesTheRequestIsNoSource)
{
    // A half-duplex adapter hands the request straight back, then nothing comes.
    std::jthread echo([this] { device.Send(device.Receive(4)); });
    const ExchangeResult result = Run(CommandCheck);
    EXPECT_EQ(result.state, LinkState::LinkLost);
    EXPECT_FALSE(result.readings);
    ASSERT_EQ(replies.size(), 1u);
    // The first four bytes are the echoed request, the last four the zeros that stand for what
    // never came.
    EXPECT_EQ(replies[0], (Bytes{0x50, 0x6B, 0x00, 0x52, 0, 0, 0, 0}));
}

TEST_F(Exchange, SurplusIsNotTakenForTheNextReply)
{
    // Two valid stop replies where one is due: the second must not answer the next stop.
    std::jthread source =
        device.AnswerNextRequest({0x50, 0x65, 0x00, 0x3F, 0x50, 0x65, 0xFF, 0x93});
    EXPECT_EQ(Run(CommandStop).state, LinkState::LinkUp);
    // Waits until the source has sent all eight bytes, so that the surplus exists before the
    // second stop begins.
    source.join();
    // No source is running now, so a passed link could come only from the bytes left over.
    EXPECT_EQ(Run(CommandStop).state, LinkState::LinkLost);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], Bytes(4, 0x00));
}

TEST_F(Exchange, SilenceAfterAPassedExchangeIsALostLink)
{
    std::jthread source = device.AnswerNextRequest(CheckReplyWithReadings);
    EXPECT_EQ(Run(CommandCheck).state, LinkState::LinkUp);
    source.join();
    // An up command expects a reply of the same form as the link check, so the first reply, if
    // taken from the buffer again, would pass as a fresh one.
    const ExchangeResult silent = Run(CommandUp);
    EXPECT_EQ(silent.state, LinkState::LinkLost);
    EXPECT_FALSE(silent.readings);
    EXPECT_EQ(replies.back(), Bytes(8, 0x00));
}

TEST_F(Exchange, OnlyTheLinkCheckShowsItsRequestAfterTheWrite)
{
    probeLine = true;
    // With no source running, each exchange ends without a reply; only the moment at which the
    // request is shown matters.
    for (Command command : {CommandCheck, CommandStart, CommandStop, CommandUp, CommandDown}) {
        Run(command);
        // For the link check the four bytes can already be read when the observer is called; for
        // the other commands the probe finds fewer than four within its 20 ms.
        EXPECT_EQ(requestOnLineWhenShown, command == CommandCheck) << int(command);
        device.Receive(4, 50ms); // what a probe that came too early left on the line
    }
}

TEST_F(Exchange, AddressThatIsNoNumberStopsBeforeAnythingIsSent)
{
    // The second character is the letter O, not a zero. The conversion has to fail before the
    // observer is called and before a byte is written, which the checks below confirm.
    EXPECT_THROW(Run(CommandCheck, "8O"), EConvertError);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(device.Pending(), 0);
}

TEST_F(Exchange, CountLeftBehindIsTheRead)
{
    const std::jthread source = device.AnswerNextRequest(CheckReplyWithReadings);
    Run(CommandCheck);
    // The eight bytes of the reply, not the four of the request: the count is shared by both
    // transfers and the read comes last.
    EXPECT_EQ(BytesTransferred, 8u);
    // The arrays are compared over all ten bytes, so the six after the request, and the two after
    // the reply below, must be zero.
    EXPECT_EQ(TxBuffer, (std::array<std::uint8_t, 10>{0x50, 0x6B, 0x00, 0x52}));
    EXPECT_EQ(RxBuffer,
              (std::array<std::uint8_t, 10>{0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x8C}));
}

} // namespace
