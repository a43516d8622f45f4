// The source on its line: its history and log, its terminal, stopping, idling, a program
// killed while it holds the port, and requests found after noise.
#include "tests/child_process.h"
#include "tests/cpu_time.h"
#include "tests/text_lines.h"
#include "tests/virtual_source_fixture.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST_F(SourceOnLine, HistoryKeepsTheLastRequestsOnly)
{
    Begin();
    // Requests for another address: framed and kept, answered by nobody, so they go fast.
    const std::size_t sent = VirtualSource::HistoryLimit + 100;
    Bytes requests;
    for (std::size_t i = 0; i < sent; ++i) {
        const std::uint8_t command = static_cast<std::uint8_t>(i);
        const std::uint8_t request[] = {81, command, 0x00};
        requests.insert(requests.end(), request, request + 3);
        requests.push_back(Crc8(request, 3));
    }
    SendBytes(requests.data(), static_cast<DWORD>(requests.size()));
    const auto giveUp = Clock::now() + 5s;
    while (source->RequestCount() < sent && Clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);

    ASSERT_EQ(source->RequestCount(), sent);
    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), VirtualSource::HistoryLimit);
    EXPECT_EQ(history.front().request[RequestFrame::Command], static_cast<std::uint8_t>(100));
    EXPECT_EQ(history.back().request[RequestFrame::Command], static_cast<std::uint8_t>(sent - 1));
}

TEST(SourceTerminal, TheConsolesEndIsItsOwnersAlone)
{
    const VirtualSource source(VirtualSourceSettings{});
    struct stat port {
    };
    ASSERT_EQ(stat(source.PortName().c_str(), &port), 0);
    EXPECT_EQ(port.st_mode & 07777, 0600u);
    EXPECT_EQ(port.st_uid, getuid());
}

TEST_F(SourceOnLine, StopCutsShortAReplyUnderWay)
{
    Begin(WithFaults({{FaultKind::Late, 1}}));
    SendBytes(CheckAt80.data(), 4);
    const auto giveUp = Clock::now() + 1s;
    while (source->History().empty() && Clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(source->History().size(), 1u);

    const auto stopped = Clock::now();
    source->Stop();
    // The reply was due 600 ms after its request.
    EXPECT_LT(Clock::now() - stopped, 270ms);
}

TEST_F(SourceOnLine, IdlesWithoutAConsoleAndAnswersTheNextOne)
{
    Begin();
    EXPECT_EQ(Run(CommandCheck).state, Up);
    CloseHandle(PortHandle);
    PortHandle = nullptr;

    const double before = CpuSeconds();
    std::this_thread::sleep_for(300ms);
    // A loop woken over and over, by a hang-up or by the console's close, would burn the whole
    // 0.3 s.
    EXPECT_LT(CpuSeconds() - before, 0.15);

    OpenPort(source->PortName());
    EXPECT_EQ(Run(CommandCheck).state, Up);
}

// The console's channel holding the port (its lock and the exclusive flag), in a program of
// its own.
bool TakeAsTheConsole(const std::string& port)
{
    OpenPort(port);
    return PortHandle != INVALID_HANDLE_VALUE;
}

// A program that keeps others out by the exclusive flag alone.
bool TakeExclusiveFlagOnly(const std::string& port)
{
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
    return fd >= 0 && ioctl(fd, TIOCEXCL) == 0;
}

// Whether the console's channel opens the port within a second.
bool OpensWithinASecond(const std::string& port)
{
    const auto giveUp = Clock::now() + 1s;
    for (;;) {
        OpenPort(port);
        if (PortHandle != INVALID_HANDLE_VALUE)
            return true;
        if (Clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

// Read on a descriptor of the port opened before anybody took it, so that reading the flag
// opens and closes nothing that could prompt the source to look.
bool ExclusiveFlagSet(int observer)
{
    int exclusive = 0;
    return ioctl(observer, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

struct HolderCase {
    const char* name;
    bool (*take)(const std::string& port);
};

class KilledHolder : public SourceOnLine, public testing::WithParamInterface<HolderCase>
{
};

// A program killed while it held the port leaves no flag behind that keeps the next one out,
// as a serial device's last close drops it: the source clears it on that close, with nobody
// opening the port after it.
TEST_P(KilledHolder, LeavesNoFlagBehind)
{
    source.emplace(VirtualSourceSettings{}, &log);
    source->Start();
    // The source runs in this process, whose descriptors it never counts as a holder's.
    const int observer = open(source->PortName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(observer, 0);
    HoldingProcess holder([this] { return GetParam().take(source->PortName()); });
    ASSERT_TRUE(holder.Holding());
    EXPECT_TRUE(ExclusiveFlagSet(observer));

    holder.End();
    const auto giveUp = Clock::now() + 2s;
    while (ExclusiveFlagSet(observer) && Clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ExclusiveFlagSet(observer));
    close(observer);
    OpenPort(source->PortName());
    EXPECT_EQ(Run(CommandCheck).state, Up);
}

INSTANTIATE_TEST_SUITE_P(VirtualSource, KilledHolder,
                         testing::Values(HolderCase{"Console", TakeAsTheConsole},
                                         HolderCase{"ExclusiveFlagOnly", TakeExclusiveFlagOnly}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that still holds the flag keeps it through the looks that others' closes prompt.
TEST_F(SourceOnLine, ALivingHoldersFlagStays)
{
    source.emplace(VirtualSourceSettings{}, &log);
    source->Start();
    const int early = open(source->PortName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(early, 0);
    HoldingProcess other([this] { return TakeExclusiveFlagOnly(source->PortName()); });
    ASSERT_TRUE(other.Holding());
    close(early);
    std::this_thread::sleep_for(200ms); // time enough for the look it prompts
    OpenPort(source->PortName());
    EXPECT_EQ(PortHandle, INVALID_HANDLE_VALUE);
    other.End();
    EXPECT_TRUE(OpensWithinASecond(source->PortName()));
}

struct ResyncCase {
    const char* name;
    Bytes noise; // on the line before the console's request
};

class Resync : public SourceOnLine, public testing::WithParamInterface<ResyncCase>
{
};

TEST_P(Resync, RequestAfterNoiseIsFoundAndAnswered)
{
    Begin();
    SendBytes(GetParam().noise.data(), static_cast<DWORD>(GetParam().noise.size()));
    EXPECT_EQ(Run(CommandCheck).state, Up);
    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(Bytes(history[0].request.begin(), history[0].request.end()), CheckAt80);
}

INSTANTIATE_TEST_SUITE_P(VirtualSource, Resync,
                         testing::Values(ResyncCase{"OneByte", {0x00}},
                                         ResyncCase{"CutRequest", {0x50, 0x6B, 0x00}},
                                         ResyncCase{"FiveBytes", {0x12, 0x34, 0x56, 0x78, 0x9A}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each reply begins its turnaround, give or take the jitter, after its request is in: never
// within 60 ms of it at 100 ± 30 ms, always well within 600 ms, and not always alike.
TEST_F(SourceOnLine, RepliesBeginAfterTheTurnaroundGivenOrTakeTheJitter)
{
    VirtualSourceSettings settings;
    settings.turnaround = 100ms;
    settings.jitter = 30ms;
    settings.faults.seed = 3;
    Begin(settings);
    constexpr std::size_t Replies = 6;
    std::set<std::chrono::milliseconds> delays;
    for (std::size_t i = 0; i < Replies; ++i) {
        SCOPED_TRACE("reply " + std::to_string(i));
        SendBytes(CheckAt80.data(), 4);
        const auto sent = Clock::now();
        std::uint8_t reply[LongReply::Length];
        EXPECT_EQ(ReceiveBytesStartingWithin(reply, LongReply::Length, 60), 0u);
        EXPECT_EQ(ReceiveBytesStartingWithin(reply, LongReply::Length, 600), LongReply::Length);
        EXPECT_LT(Clock::now() - sent, 600ms);
        const HandledRequest handled = source->History().at(i);
        EXPECT_GE(handled.delay, 70ms);
        EXPECT_LE(handled.delay, 130ms);
        delays.insert(handled.delay);
    }
    EXPECT_GT(delays.size(), 1u);
}

TEST_F(SourceOnLine, LogShowsEachRequestAndReplyInTheConsolesForm)
{
    Begin(WithFaults({{FaultKind::BadChecksum, 1}}));
    Run(CommandCheck);
    Run(CommandCheck);
    source->Stop();

    const std::vector<std::string> lines = LinesOf(log.str());
    const std::vector<std::string> expected{
        "source on " + source->PortName() + " at address 80",
        "request 0x50 0x6B 0x0 0x52",
        "reply   0x50 0x6B 0x0 0x0 0x0 0x0 0x0 0x20  [fault: checksum]",
        "request 0x50 0x6B 0x0 0x52",
        "reply   0x50 0x6B 0x0 0x0 0x0 0x0 0x0 0xDF",
    };
    ASSERT_EQ(lines.size(), expected.size());
    const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d\d\d )");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i].substr(0, 13), stamp)) << lines[i];
        EXPECT_EQ(lines[i].substr(13), expected[i]);
    }
}

} // namespace
