// Faults of the line met through the window: whatever the line does, an action ends within
// the port's time-outs, the window shows what came, and it goes on working.
#include "serial/port.h"
#include "tests/console_fixture.h"
#include "tests/gui_test_support.h"

#include <QComboBox>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const Bytes LinkCheckReply{0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x8C};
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
        ASSERT_TRUE(ShowActive(FindWindow("Form1")));
        auto* ports = FindControl<QComboBox>("Form1", "ComboBox2");
        ports->setFocus();
        QTest::keyClick(ports, Qt::Key_Down);
        ASSERT_EQ(Form1->ComboBox2->Text(), "COM2");
        spare.Send(LinkCheckReply);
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

TEST_F(LineFaults, LateReplyIsReadByTheNextExchange)
{
    std::jthread line([this] {
        source.Receive(4);
        std::this_thread::sleep_for(600ms);
        source.Send(LinkCheckReply);
    });
    Press("Button6");
    EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
    EXPECT_EQ(Lines(Form1->Memo2), EightZeros);
    EXPECT_EQ(Form1->Edit1->Text(), "0.000 кВ");
    line.join();

    // Nothing is taken out of the port before a request, so the late reply begins the next
    // read; only its checksum is tested, so it is shown as the answer to "ВВЕРХ".
    Press("Button3");
    EXPECT_EQ(Lines(Form1->Memo2), LinkCheckReplyLines);
    EXPECT_EQ(Form1->Label4->Caption(), "в сети");
    EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ");
}

TEST_F(LineFaults, PortThatDisappearsBetweenExchanges)
{
    source.Send(LinkCheckReply);
    Press("Button6");
    ASSERT_EQ(Form1->Label4->Caption(), "в сети");

    source.HangUp();
    for (const char* button : {"Button6", "Button2"}) {
        EXPECT_LT(TimedPress(button), 1s) << button;
        EXPECT_EQ(Form1->Label4->Caption(), "нет связи") << button;
        EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ") << button;
    }
    EXPECT_EQ(Lines(Form1->Memo2), std::vector<std::string>(4, "0x0"));
    ExpectSoundSourceAfterMovingToCom2();
}

} // namespace
