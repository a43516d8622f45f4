// Faults of the line met through the window: whatever the line does, an action ends within
// the port's time-outs, the window shows what came, and it goes on working.
#include "protocol/frames.h"
#include "serial/port.h"
#include "tests/console_fixture.h"
#include "tests/gui_test_support.h"
#include "tests/source_replies.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const Bytes& LinkCheckReply = CheckReplyWithReadings;
const std::vector<std::string> LinkCheckReplyLines{"0x50", "0x6B", "0x0",  "0xD2",
                                                   "0x4",  "0x2E", "0x16", "0x8C"};
const std::vector<std::string> EightZeros(8, "0x0");

// COM1 is the faulty source, COM2 a sound one to move to afterwards.
class LineFaults : public ConsoleWindow
{
  protected:
    void SetUp() override
    {
        ConsoleWindow::SetUp();
        PlaceAsCom(1, source);
        PlaceAsCom(2, spare);
        CreateConsole();
        ASSERT_TRUE(answerer.boxes.empty());
    }

    // Presses the button and returns how long its action held the window.
    Clock::duration TimedPress(const char* button)
    {
        const auto start = Clock::now();
        Press(button);
        return Clock::now() - start;
    }

    void ExpectSoundSourceAfterMovingToCom2()
    {
        Form1->ComboBox2->ChooseItem(1);
        ASSERT_EQ(Form1->ComboBox2->Text(), "COM2");
        const std::jthread answering = spare.AnswerNextRequest(LinkCheckReply);
        Press("Button6");
        EXPECT_EQ(Form1->Label4->Caption(), "в сети");
        EXPECT_EQ(Lines(Form1->Memo2), LinkCheckReplyLines);
    }

    PseudoTerminal source;
    PseudoTerminal spare;
    BoxAnswerer answerer;
};

TEST_F(LineFaults, SourceHangingUpMidReplyLeavesTheWindowWorking)
{
    std::jthread line([this] {
        source.Receive(4);
        source.Send({0x50, 0x6B, 0x00});
        source.HangUp();
    });
    EXPECT_LT(TimedPress("Button6"), 1s);
    line.join();
    EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
    const std::vector<std::string> replyLog = Lines(Form1->Memo2);
    ASSERT_EQ(replyLog.size(), 8u);
    EXPECT_EQ(std::vector(replyLog.begin() + 3, replyLog.end()),
              std::vector<std::string>(5, "0x0"));

    EXPECT_LT(TimedPress("Button3"), 1s); // on the dead line
    EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
    ExpectSoundSourceAfterMovingToCom2();
}

TEST_F(LineFaults, FloodingSourceCannotHoldTheWindow)
{
    std::jthread flood([this](std::stop_token stop) {
        while (!stop.stop_requested())
            if (source.Writable(10ms))
                source.Send({0x55});
    });
    for (const char* button : {"Button6", "Button1", "Button4"}) {
        EXPECT_LT(TimedPress(button), 1s) << button;
        EXPECT_EQ(Form1->Label4->Caption(), "нет связи") << button;
        for (const std::string& line : Lines(Form1->Memo2))
            EXPECT_EQ(line, "0x55") << button;
    }
    flood.request_stop();
    flood.join();
    ExpectSoundSourceAfterMovingToCom2();
}

// Once the console's wait and its read of a short reply are over, with time to spare.
const auto AfterTheRead =
    std::chrono::milliseconds(ReplyWaitMs + SilentReadMs(ShortReply::Length)) + 200ms;

const Bytes StartReply{0x50, 0x64, 0x7F, 0x1D};
const Bytes StopReply{0x50, 0x65, 0xFF, 0x93};
const std::vector<std::string> StopReplyLines{"0x50", "0x65", "0xFF", "0x93"};

Bytes Joined(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct LeftoverCase {
    const char* name;
    std::vector<Burst> answerToStart; // after the request; ends after the console's read
    const char* startStatus;
};

// Пуск, answered so that bytes reach the port after its read is over; then Стоп, with the
// source silent or answering. Whatever was left must not pass for the answer to Стоп.
class LeftoverBytes : public LineFaults,
                      public testing::WithParamInterface<std::tuple<LeftoverCase, bool>>
{
};

TEST_P(LeftoverBytes, AreNotTakenForTheNextAnswer)
{
    const auto& [c, stopAnswered] = GetParam();
    std::jthread line([this, &c] {
        source.Receive(4);
        source.Send(c.answerToStart, Clock::now());
    });
    Press("Button1");
    EXPECT_EQ(Form1->Label4->Caption(), c.startStatus);
    line.join();
    std::this_thread::sleep_for(20ms); // the line hands bytes on asynchronously

    std::jthread answering;
    if (stopAnswered)
        answering = source.AnswerNextRequest(StopReply);
    Press("Button2");
    if (stopAnswered) {
        EXPECT_EQ(Form1->Label4->Caption(), "в сети");
        EXPECT_EQ(Lines(Form1->Memo2), StopReplyLines);
    } else {
        EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
        EXPECT_EQ(Lines(Form1->Memo2), std::vector<std::string>(4, "0x0"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineFaults, LeftoverBytes,
    testing::Combine(
        testing::Values(
            LeftoverCase{"Late", {{AfterTheRead, StartReply}}, "нет связи"},
            // A valid stop reply after the start reply, where only four bytes are due.
            LeftoverCase{"Surplus", {{0ms, Joined(StartReply, StopReply)}}, "в сети"},
            // Split by a gap longer than the interval time-out.
            LeftoverCase{"Split", {{0ms, {0x50, 0x64}}, {AfterTheRead, {0x7F, 0x1D}}}, "нет связи"},
            // A glitch on the line after a sound reply.
            LeftoverCase{"StrayByte", {{0ms, StartReply}, {AfterTheRead, {0x00}}}, "в сети"}),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "StopAnswered" : "SourceSilent");
    });

// The press that finds the device gone says so once, in one box after its traffic; the next
// press opens the port again, which is not there either, and says that.
TEST_F(LineFaults, PortThatDisappearsBetweenExchanges)
{
    std::jthread answering = source.AnswerNextRequest(LinkCheckReply);
    Press("Button6");
    answering.join();
    ASSERT_EQ(Form1->Label4->Caption(), "в сети");

    source.HangUp();
    const char* const reasons[] = {": устройство отключено", ": нет такого устройства"};
    for (const char* button : {"Button6", "Button2"}) {
        const std::size_t boxesBefore = answerer.boxes.size();
        EXPECT_LT(TimedPress(button), 1s) << button;
        EXPECT_EQ(Form1->Label4->Caption(), "нет связи") << button;
        EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ") << button;
        ASSERT_EQ(answerer.boxes.size(), boxesBefore + 1) << button;
        const std::string box = answerer.boxes.back().text.toStdString();
        EXPECT_TRUE(box.starts_with(std::string(PortUnavailableText) + "\n")) << box;
        EXPECT_TRUE(box.ends_with(reasons[boxesBefore])) << box;
    }
    EXPECT_EQ(Lines(Form1->Memo2), std::vector<std::string>(4, "0x0"));
    answerer.boxes.clear();
    ExpectSoundSourceAfterMovingToCom2();
    EXPECT_TRUE(answerer.boxes.empty());
}

} // namespace
