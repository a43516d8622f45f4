#include "platform/serial/port_name.h"
#include "protocol/frames.h"
#include "serial/port_probe.h"
#include "serial/port_state.h"
#include "tests/cpu_time.h"
#include "tests/port_channel_fixture.h"
#include "tests/pseudo_terminal.h"
#include "tests/temporary_folder.h"
#include "words/refusal_reasons.h"
#ifndef _WIN32
#include "tests/child_process.h"
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto ClockRounding = 2ms;
// The channel's figures as durations: the interval, and silent reads of a short and a long
// reply; a test bounds a read loosely by the next of these.
const auto Interval = std::chrono::milliseconds(LineTimeoutMs);
const auto SilentShortRead = std::chrono::milliseconds(SilentReadMs(ShortReply::Length));
const auto SilentLongRead = std::chrono::milliseconds(SilentReadMs(LongReply::Length));

TEST_F(PortChannel, MissingAndEmptyNamesWarnThenAFreePortOpensSilently)
{
    // The device each name stands for is the system's ("/dev/no-such-port" on POSIX).
    for (const char* name : {"no-such-port", "COM99"}) {
        warnings.clear();
        Open(name);
        ExpectPortUnavailableWarning(warnings, Refusal(*ResolvePortName(name), NoSuchDevice));
    }
    warnings.clear();
    Open("");
    ExpectPortUnavailableWarning(warnings, NoSuchDevice);
    PseudoTerminal device;
    warnings.clear();
    Open(device.PortName());
    EXPECT_TRUE(warnings.empty());
    EXPECT_NE(PortHandle, INVALID_HANDLE_VALUE);
    EXPECT_NE(PortHandle, nullptr);
}

// Things a name can reach that are not a serial port: the port channel must refuse each
// before it writes a byte, and say so.
class NotAPort : public PortChannel
{
  protected:
    void SetUp() override
    {
        PortChannel::SetUp();
        std::ofstream(notes, std::ios::binary) << Content;
        std::ofstream(readOnly, std::ios::binary) << Content;
        std::filesystem::permissions(readOnly,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
        std::filesystem::create_directory(folder / "logs");
    }

    static std::string ContentOf(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static constexpr const char* Content = "lab notes: 12 kV at 10:40\n";
    TemporaryFolder folder;
    const std::string notes = folder / "notes.txt";
    const std::string readOnly = folder / "read-only.txt";
};

TEST_F(NotAPort, IsRefusedBeforeAnythingIsWritten)
{
    struct Refused {
        std::string name;
        std::string why;
    };
    std::vector<Refused> names = {
        {notes, NotASerialPort}, {readOnly, NotASerialPort}, {folder / "logs", NotASerialPort}};
#ifdef _WIN32
    const std::string pipeName =
        "\\\\.\\pipe\\lort-port-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe =
        CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, 0, 1, 64, 64, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    // The console's names are the terminal of whoever runs the program.
    names.insert(names.end(), {{"NUL", NotASerialPort},
                               {"nul.txt", NotASerialPort},
                               {"\\\\.\\C:", NotASerialPort},
                               {pipeName, NotASerialPort},
                               {"CON", UserTerminal},
                               {"CONIN$", UserTerminal},
                               {"CONOUT$", UserTerminal}});
#else
    names.insert(
        names.end(),
        {{"/dev/null", NotASerialPort}, {"null", NotASerialPort}, {"zero", NotASerialPort}});
#endif
    for (const auto& [name, why] : names) {
        SCOPED_TRACE(name);
        warnings.clear();
        Open(name);
        ExpectPortUnavailableWarning(warnings, Refusal(*ResolvePortName(name), why));
        const std::uint8_t request[] = {0x50, 0x6B, 0x00, 0x52};
        SendBytes(request, sizeof request);
    }
    EXPECT_EQ(ContentOf(notes), Content);
    EXPECT_EQ(ContentOf(readOnly), Content);
#ifdef _WIN32
    CloseHandle(pipe);
#endif
}

#ifdef _WIN32
// A console program started from a console window opens its console by these names: the
// handle is a character device with no line, and the terminal of whoever runs the program.
TEST_F(PortChannel, OwnConsoleIsRefusedAsTheUsersTerminal)
{
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    for (const std::string name : {"CONIN$", "CONOUT$"}) {
        SCOPED_TRACE(name);
        warnings.clear();
        Open(name);
        ExpectPortUnavailableWarning(warnings, Refusal(name, UserTerminal));
    }
    FreeConsole();
}
#endif

struct ShownNameCase {
    const char* name;
    std::string device;
    std::string shown;
};

class ShownNames : public testing::TestWithParam<ShownNameCase>
{
};

// The box sets the name apart, so that its last character is never taken for the colon
// that follows, and shortens a long one in the middle to keep the box on the screen.
TEST_P(ShownNames, AreQuotedAndShortenedInTheMiddle)
{
    EXPECT_EQ(ShownDeviceName(GetParam().device), GetParam().shown);
}

const std::string Cyrillic32 = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";

INSTANTIATE_TEST_SUITE_P(
    PortChannel, ShownNames,
    testing::Values(
        ShownNameCase{"EndingInAColon", "C:", "«C:»"},
        ShownNameCase{"EndingInASpace", "COM1 ", "«COM1 »"},
        ShownNameCase{"SixtyFourCharacters", std::string(64, 'a'),
                      "«" + std::string(64, 'a') + "»"},
        ShownNameCase{"SixtyFiveCharacters", std::string(32, 'a') + "b" + std::string(32, 'c'),
                      "«" + std::string(32, 'a') + "…" + std::string(31, 'c') + "»"},
        ShownNameCase{"TenThousandCharacters",
                      "/dev/serial/by-id/usb-" + std::string(10000, 'x') + "-if00-port0",
                      "«/dev/serial/by-id/usb-xxxxxxxxxx…" + std::string(20, 'x') + "-if00-port0»"},
        // Cut between letters, never inside one.
        ShownNameCase{"LongInCyrillic", Cyrillic32 + "ЯЯЯ" + Cyrillic32,
                      "«" + Cyrillic32 + "…" + Cyrillic32.substr(2) + "»"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortChannel, TenThousandCharacterNameIsShownShortened)
{
    const std::string name = std::string(5000, 'a') + std::string(5000, 'z');
    Open(name);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& text = warnings[0].text;
    const std::string line = text.substr(text.find('\n') + 1);
    EXPECT_LT(line.size(), 200u) << line;
    EXPECT_NE(line.find("a…z"), std::string::npos) << line;
    EXPECT_NE(line.find("z»: "), std::string::npos) << line;
}

// The line as the system reads it back once the port is open.
TEST_F(PortChannel, PortOpensAt9600EightNoneOneWithoutFlowControl)
{
    PseudoTerminal device;
    Open(device.PortName());
    DCB line{};
    line.DCBlength = sizeof line;
    ASSERT_TRUE(GetCommState(PortHandle, &line));
    EXPECT_EQ(line.BaudRate, 9600u);
    EXPECT_EQ(line.ByteSize, 8);
    EXPECT_EQ(line.Parity, NOPARITY);
    EXPECT_EQ(line.StopBits, ONESTOPBIT);
    EXPECT_FALSE(line.fOutxCtsFlow || line.fOutX || line.fInX);
}

TEST_F(PortChannel, SameFreePortOpensTwiceInARow)
{
    PseudoTerminal device;
    Open(device.PortName());
    Open(device.PortName());
    EXPECT_TRUE(warnings.empty());
    EXPECT_NE(PortHandle, INVALID_HANDLE_VALUE);
}

// Whether another program gets the port at `path` through the serial layer, as Windows
// refuses a second open of a port opened with no sharing.
bool GetsThroughTheSerialLayer(const std::string& path)
{
    const std::wstring name(path.begin(), path.end());
    const HANDLE other = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(other);
    return true;
}

#ifndef _WIN32
// Whether a program that takes the lock, as the console does, gets the port. Root opens past
// the exclusive flag; the lock still holds.
bool GetsWithTheLock(const std::string& path)
{
    const int other = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (other < 0)
        return false;
    const bool locked = flock(other, LOCK_EX | LOCK_NB) == 0;
    close(other);
    return locked;
}

// Whether a program of another user, which takes no lock, can open the device: the exclusive
// flag keeps such programs out. Root passes the flag, so the trial drops to an unprivileged
// user where it can.
bool GetsAsAnotherUserWithoutALock(const std::string& path)
{
    chmod(path.c_str(), 0666);
    return RunInChild([&path] {
               if (geteuid() == 0 && !BecomeUser(Nobody, NoGroup))
                   return "cannot become nobody";
               return open(path.c_str(), O_RDWR | O_NOCTTY) >= 0 ? "opened" : "refused";
           }) == "opened";
}

// Runs `whileHeld` while a console in a process of its own holds the port at `name`; that
// console then exits with the port still open, for the system to close. Returns whether it
// held the port and exited as a program does.
bool WhileAConsoleThatEndsHoldsIt(const std::string& name, const std::function<void()>& whileHeld)
{
    int held[2];
    int ended[2];
    if (pipe(held) != 0 || pipe(ended) != 0)
        return false;
    const pid_t console = fork();
    if (console == 0) {
        OpenPort(name);
        const char holding = PortHandle != INVALID_HANDLE_VALUE ? 'y' : 'n';
        char end = 0;
        if (write(held[1], &holding, 1) != 1 || read(ended[0], &end, 1) != 1)
            _exit(1);
        std::exit(holding == 'y' ? 0 : 1); // the port is never closed
    }
    char holding = 'n';
    if (read(held[0], &holding, 1) == 1 && holding == 'y')
        whileHeld();
    const bool told = write(ended[1], "x", 1) == 1;
    int status = 0;
    waitpid(console, &status, 0);
    for (const int end : {held[0], held[1], ended[0], ended[1]})
        close(end);
    return holding == 'y' && told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// How the console lets the port go: by opening another name, or by ending with it open.
enum class LetGo { ByOpeningAnother, ByEnding };

struct OtherProgramCase {
    const char* name;
    // Whether another program that opens the port at `path` as the case has it gets it.
    bool (*gets)(const std::string& path);
    LetGo letGo;
};

class PortWeHold : public PortChannel, public testing::WithParamInterface<OtherProgramCase>
{
};

// Another program that opens the port while the console holds it is refused; once the
// console lets the port go, it opens.
TEST_P(PortWeHold, IsNotOpenedByAnotherUntilWeLetItGo)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine does not hold a port for the program that opened it unshared: "
                        "this runs on Windows and on POSIX";
    const OtherProgramCase& c = GetParam();
    PseudoTerminal device;
    const std::string path = *ResolvePortName(device.PortName());
    if (c.letGo == LetGo::ByOpeningAnother) {
        Open(device.PortName());
        ASSERT_NE(PortHandle, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(c.gets(path));
        Open("no-such-port"); // lets the port go
    } else {
#ifdef _WIN32
        FAIL() << "a console that ends with the port open is played on POSIX only";
#else
        ASSERT_TRUE(
            WhileAConsoleThatEndsHoldsIt(device.PortName(), [&] { EXPECT_FALSE(c.gets(path)); }));
#endif
    }
    EXPECT_TRUE(c.gets(path));
}

const OtherProgramCase OtherPrograms[] = {
    {"ThroughTheSerialLayer", GetsThroughTheSerialLayer, LetGo::ByOpeningAnother},
#ifndef _WIN32
    {"WithTheLock", GetsWithTheLock, LetGo::ByOpeningAnother},
    {"AsAnotherUserWithoutALock", GetsAsAnotherUserWithoutALock, LetGo::ByOpeningAnother},
    {"AsAnotherUserOnceTheConsoleHasEnded", GetsAsAnotherUserWithoutALock, LetGo::ByEnding},
#endif
};

INSTANTIATE_TEST_SUITE_P(PortChannel, PortWeHold, testing::ValuesIn(OtherPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortChannel, EveryByteValuePassesBothWays)
{
    PseudoTerminal device;
    Open(device.PortName());
    const Bytes special{0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF};

    SendBytes(special.data(), static_cast<DWORD>(special.size()));
    EXPECT_EQ(device.Receive(special.size()), special);

    device.Send(special);
    Bytes received(special.size(), 0xAA);
    EXPECT_EQ(ReceiveBytes(received.data(), static_cast<DWORD>(received.size())), special.size());
    EXPECT_EQ(received, special);
}

struct ReadCase {
    const char* name;
    std::vector<Burst> source; // after the read has begun
    DWORD count;
    Bytes expected;
    std::chrono::milliseconds atLeast; // how long the read must wait for them
    std::chrono::milliseconds below;   // and how soon it must end
};

class ReadTimeOuts : public PortChannel, public testing::WithParamInterface<ReadCase>
{
};

// A read ends when its count is in, an interval after the last byte, or an interval per byte
// asked plus one after it began, whichever comes first; bytes that did not come leave the
// buffer be.
TEST_P(ReadTimeOuts, EndWhenTheCountIsInOrAtTheFirstTimeOut)
{
    const ReadCase& c = GetParam();
    PseudoTerminal device;
    Open(device.PortName());
    Bytes buffer(c.count, 0xAA);
    BytesTransferred = 99;

    const auto start = Clock::now();
    std::jthread source([&] { device.Send(c.source, start); });
    const DWORD received = ReceiveBytes(buffer.data(), c.count);
    const auto took = Clock::now() - start;

    EXPECT_EQ(received, c.expected.size());
    EXPECT_EQ(BytesTransferred, c.expected.size());
    Bytes expectedBuffer = c.expected;
    expectedBuffer.resize(c.count, 0xAA);
    EXPECT_EQ(buffer, expectedBuffer);
    // The system's time-outs and the test's clock may round a millisecond apart (Wine's do).
    EXPECT_GE(took + ClockRounding, c.atLeast);
    EXPECT_LT(took, c.below);
}

// Bytes 1, 2, ... `count`, one at a time, `gap` apart.
std::vector<Burst> OneByOne(std::uint8_t count, std::chrono::milliseconds gap)
{
    std::vector<Burst> bursts;
    for (std::uint8_t b = 1; b <= count; ++b)
        bursts.push_back({gap * (b - 1), {b}});
    return bursts;
}

const ReadCase ReadCases[] = {
    {"SilentFourBytes", {}, 4, {}, SilentShortRead, SilentLongRead},
    {"SilentEightBytes", {}, 8, {}, SilentLongRead, 1000ms},
    {"WholeReplyAtOnce",
     {{0ms, {1, 2, 3, 4, 5, 6, 7, 8}}},
     8,
     {1, 2, 3, 4, 5, 6, 7, 8},
     0ms,
     SilentLongRead},
    {"PartialReplyEndsOnTheInterval",
     {{0ms, {1, 2, 3, 4, 5}}},
     8,
     {1, 2, 3, 4, 5},
     Interval,
     SilentLongRead},
    {"GapPastTheIntervalEndsTheRead",
     {{0ms, {1, 2, 3}}, {5 * Interval, {4, 5, 6, 7, 8}}},
     8,
     {1, 2, 3},
     Interval,
     SilentLongRead},
    // Each byte restarts the interval: the read outlasts one interval and takes them all.
    {"BytesInPiecesAreGathered",
     OneByOne(8, 5ms),
     8,
     {1, 2, 3, 4, 5, 6, 7, 8},
     Interval,
     SilentLongRead},
};

INSTANTIATE_TEST_SUITE_P(PortChannel, ReadTimeOuts, testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the port opens, asked as lort's list of ports asks: nothing, or the box's second line.
std::optional<std::string> RefusalOf(const std::string& name)
{
    const std::optional<OpenFailure> failure = PortRefusal(name);
    return failure ? std::optional(RefusalLine(*failure)) : std::nullopt;
}

// Asked whether a port opens, the channel opens it and lets it go, sending nothing and leaving
// its line as it was; a port that does not open gets the box's second line.
TEST_F(PortChannel, RefusalIsAskedWithoutTakingThePort)
{
    PseudoTerminal device;
#ifndef _WIN32
    const termios before = device.Settings();
#endif
    EXPECT_EQ(RefusalOf(device.PortName()), std::nullopt);
    EXPECT_TRUE(device.Receive(1, 50ms).empty());
#ifndef _WIN32
    const termios after = device.Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
#endif
    Open(device.PortName());
    EXPECT_TRUE(warnings.empty());
    EXPECT_NE(PortHandle, INVALID_HANDLE_VALUE);

    EXPECT_EQ(RefusalOf("no-such-port"), Refusal(*ResolvePortName("no-such-port"), NoSuchDevice));
    if (!UnderWine()) {
        EXPECT_EQ(RefusalOf(device.PortName()),
                  Refusal(*ResolvePortName(device.PortName()), HeldByAnother));
    }
    EXPECT_TRUE(warnings.empty());
}

struct FirstByteCase {
    const char* name;
    std::vector<Burst> source; // after the read has begun
    Bytes expected;
};

class FirstByteBound : public PortChannel, public testing::WithParamInterface<FirstByteCase>
{
};

// A read bounded for its first byte gives up at the bound when nothing comes, well before a
// silent read of the line; a reply begun in time is gathered whole under the line's intervals.
TEST_P(FirstByteBound, EndsAtTheBoundOrTakesTheWholeReply)
{
    constexpr std::uint32_t BoundMs = 40;
    PseudoTerminal device;
    Open(device.PortName());
    Bytes buffer(8, 0xAA);
    const auto start = Clock::now();
    std::jthread source([&] { device.Send(GetParam().source, start); });
    const DWORD received = ReceiveBytesStartingWithin(buffer.data(), 8, BoundMs);
    const auto took = Clock::now() - start;

    EXPECT_EQ(received, GetParam().expected.size());
    EXPECT_EQ(BytesTransferred, GetParam().expected.size());
    Bytes expectedBuffer = GetParam().expected;
    expectedBuffer.resize(8, 0xAA);
    EXPECT_EQ(buffer, expectedBuffer);
    if (received == 0) {
        EXPECT_GE(took + ClockRounding, std::chrono::milliseconds(BoundMs));
    }
    EXPECT_LT(took, SilentLongRead);
}

INSTANTIATE_TEST_SUITE_P(
    PortChannel, FirstByteBound,
    testing::Values(FirstByteCase{"Silent", {}, {}},
                    FirstByteCase{"ReplyAfterTheBound", {{150ms, {1, 2, 3, 4, 5, 6, 7, 8}}}, {}},
                    FirstByteCase{"ReplyInPieces",
                                  {{10ms, {1}}, {15ms, {2, 3, 4}}, {20ms, {5, 6, 7, 8}}},
                                  {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortChannel, BytesWaitingBeforeAWriteAreDiscarded)
{
    PseudoTerminal device;
    Open(device.PortName());
    // A reply that came after its read had ended, and a stray byte of a cable plugged in.
    device.Send({0x50, 0x64, 0x00, 0xCB, 0x00});
    std::this_thread::sleep_for(20ms); // the line hands bytes on asynchronously
    const std::uint8_t request[] = {0x50, 0x65, 0x00, 0x3F};
    SendBytes(request, sizeof request);
    EXPECT_EQ(device.Receive(4), Bytes(request, request + 4));

    device.Send({0x50, 0x65, 0xFF, 0x93});
    Bytes reply(4, 0xAA);
    EXPECT_EQ(ReceiveBytes(reply.data(), 4), 4u);
    EXPECT_EQ(reply, (Bytes{0x50, 0x65, 0xFF, 0x93}));
}

TEST_F(PortChannel, UnavailablePortMovesNothingAndRaisesNothing)
{
    Open("no-such-port");
    Bytes buffer(8, 0xAA);
    const auto start = Clock::now();
    SendBytes(buffer.data(), 4);
    EXPECT_EQ(ReceiveBytes(buffer.data(), 8), 0u);
    EXPECT_LT(Clock::now() - start, SilentLongRead);
    EXPECT_EQ(buffer, Bytes(8, 0xAA));
}

TEST_F(PortChannel, WriteGivesUpAfterItsTotalTimeOut)
{
    PseudoTerminal device;
    Open(device.PortName());
    // Nobody reads the device's end, so the line's buffers fill and the write must stop.
    COMMTIMEOUTS quick{30, 30, 30, 0, 300};
    ASSERT_TRUE(SetCommTimeouts(PortHandle, &quick));
    const Bytes flood(1 << 20, 0x55);
    const auto start = Clock::now();
    SendBytes(flood.data(), static_cast<DWORD>(flood.size()));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 270ms);
    EXPECT_LT(took, 1s);
    EXPECT_LT(BytesTransferred, flood.size());
}

// A tick counter that advances one millisecond per reading, from a chosen start.
DWORD FakeTick;
DWORD AdvanceFakeTick()
{
    return FakeTick++;
}

struct WaitCase {
    const char* name;
    DWORD start;
    DWORD lastReading;
};

class ReplyWaitTicks : public testing::TestWithParam<WaitCase>
{
};

TEST_P(ReplyWaitTicks, EndsFiftyTicksAfterItsStartAcrossAWrap)
{
    FakeTick = GetParam().start;
    ReplyWait(AdvanceFakeTick);
    EXPECT_EQ(static_cast<DWORD>(FakeTick - 1), GetParam().lastReading);
}

INSTANTIATE_TEST_SUITE_P(PortChannel, ReplyWaitTicks,
                         testing::Values(WaitCase{"Plain", 1000, 1050},
                                         WaitCase{"AcrossTheWrap", 0xFFFFFFF0u, 34}),
                         [](const auto& info) { return std::string(info.param.name); });

// How far the tick counter moves at a time: a millisecond on POSIX, up to 16 under Wine and
// on Windows.
std::chrono::milliseconds TickStep()
{
    const DWORD first = GetTickCount();
    DWORD moved = first;
    while (moved == first)
        moved = GetTickCount();
    DWORD next = moved;
    while (next == moved)
        next = GetTickCount();
    return std::chrono::milliseconds(next - moved);
}

// The wait counts fifty ticks from a first reading that may be up to one step old, so in
// real time it lasts fifty milliseconds less that step at the most.
TEST(ReplyWait, WaitsFiftyMillisecondsOfRealTimeToAStepOfTheTickCounter)
{
    const auto step = TickStep();
    const auto start = Clock::now();
    ReplyWait();
    EXPECT_GE(Clock::now() - start + ClockRounding, std::chrono::milliseconds(ReplyWaitMs) - step);
}

// Asleep, as lort waits, the wait lasts its fifty milliseconds of real time, ends soon after,
// and takes next to no processor time: spinning, ten waits would take half a second of it.
TEST(ReplyWait, AsleepLastsItsTimeWithoutSpinning)
{
    SleepThroughReplyWaits();
    const double cpuBefore = CpuSeconds();
    for (int wait = 0; wait < 10; ++wait) {
        const auto start = Clock::now();
        ReplyWait();
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(ReplyWaitMs));
        EXPECT_LT(took, std::chrono::milliseconds(ReplyWaitMs + 20));
    }
    EXPECT_LT(CpuSeconds() - cpuBefore, 0.1);
}

} // namespace
