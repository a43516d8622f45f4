/*
 * Runs a virtual high-voltage source inside the test process and talks to it through the console's
 * own port and exchange code, then compares what the console read with what the source's history
 * and log say it did. Begin must come before Run: it starts the source and opens its port into
 * PortHandle, the global the console code works on. Other tests take the parts that need no line,
 * namely the request framing, the fault plan and the option parser. The last ones start the built
 * program as a child and check its exit status, its link and its standard streams.
 */
#include "protocol/exchange.h"
#include "serial/port_state.h"
#include "tests/cpu_time.h"
#include "tests/temporary_folder.h"
#include "tests/text_lines.h"
#include "tools/virtual_source/fault_plan.h"
#include "tools/virtual_source/options.h"
#include "tools/virtual_source/request_stream.h"
#include "tools/virtual_source/virtual_source.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Address 80, command 0x6B, a zero byte and Crc8 of those three. A change to one of the first
// three bytes needs a new last byte, or the source won't take it as a request.
const Bytes CheckAt80{0x50, 0x6B, 0x00, 0x52};

VirtualSourceSettings WithSource(const SourceSettings& source)
{
    VirtualSourceSettings settings;
    settings.source = source;
    return settings;
}

VirtualSourceSettings WithFaults(std::vector<FaultQuota> faults, double corruptRate = 0.0)
{
    VirtualSourceSettings settings;
    settings.faults.faults = std::move(faults);
    settings.faults.corruptRate = corruptRate;
    // Fixed, so that random corruption falls on the same bits in each run.
    settings.faults.seed = 1;
    return settings;
}

// What the console reads for a reply of `length` bytes when `sent` is on the line: its first
// bytes, zeros standing for any that did not come.
Bytes AsRead(Bytes sent, std::size_t length)
{
    // resize does both jobs: with a length of 8, five sent bytes gain three zeros, and a reply of
    // twelve loses its last four.
    sent.resize(length, 0x00);
    return sent;
}

// A virtual source with the console's port open on it, and every reply the console read.
class SourceOnLine : public testing::Test
{
  protected:
    // The terminal exists from the source's construction on; the port is opened last, when the
    // source is already there to answer. Call this once at the beginning of a test, before Run.
    void Begin(const VirtualSourceSettings& settings = {})
    {
        source.emplace(settings, &log);
        source->Start();
        OpenPort(source->PortName());
    }

    // Carries out one exchange on the open port and keeps the reply in replies, also when the
    // exchange ends in a lost link; so replies[i] belongs to the i-th Run.
    ExchangeResult Run(Command command, const char* address = "80")
    {
        const ExchangeObserver observer{[](std::span<const std::uint8_t>) {},
                                        [this](std::span<const std::uint8_t> reply) {
                                            replies.emplace_back(reply.begin(), reply.end());
                                        }};
        return RunExchange(command, address, observer);
    }

    // Declared before source, hence destroyed after it: the source writes its log here while it
    // lives.
    std::ostringstream log;
    std::optional<VirtualSource> source;
    std::vector<Bytes> replies;
};

// An empty expected demands that the reply carry no readings; it isn't a wildcard. The ASSERT
// returns from this function alone, so the calling test goes on.
void ExpectReadings(const ExchangeResult& result, std::optional<Readings> expected)
{
    ASSERT_EQ(result.readings.has_value(), expected.has_value());
    if (expected) {
        // The counts are scaled to kV and mA in floating point, so equality would be too strict;
        // 1e-9 is far below the finest count, 0.001 mA.
        EXPECT_NEAR(result.readings->kilovolts, expected->kilovolts, 1e-9);
        EXPECT_NEAR(result.readings->milliamperes, expected->milliamperes, 1e-9);
    }
}

struct Step {
    Command command;
    LinkState state;
    std::optional<Readings> readings = std::nullopt;
    std::optional<std::uint8_t> status = std::nullopt; // the reply's status byte, where it matters
    const char* address = "80";
};

// The source is built from these settings for this scenario alone and keeps its state from step to
// step, so rows can't be reordered freely.
struct Scenario {
    const char* name;
    SourceSettings source;
    std::vector<Step> steps;
};

// WithParamInterface and not TestWithParam, which would add a second testing::Test beside the one
// SourceOnLine already has.
class Scenarios : public SourceOnLine, public testing::WithParamInterface<Scenario>
{
};

TEST_P(Scenarios, ConsoleReadsTheSourceState)
{
    const Scenario& scenario = GetParam();
    Begin(WithSource(scenario.source));
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const ExchangeResult result = Run(step.command, step.address);
        EXPECT_EQ(result.state, step.state);
        ExpectReadings(result, step.readings);
        if (step.status) {
            EXPECT_EQ(replies.back()[LongReply::Status], *step.status);
        }
    }
}

constexpr LinkState Up = LinkState::LinkUp;
constexpr LinkState Lost = LinkState::LinkLost;
constexpr LinkState Alarm = LinkState::LinkAlarm;

// The first four arguments are step and highest set point in kV, load in MΩ and current limit in
// mA. The expected currents follow from kV / MΩ = mA: 20 kV through 10 MΩ is 2 mA.
SourceSettings Source(double stepKv, double maxKv, double loadMohm, double maxMa,
                      std::uint8_t address = 80)
{
    return SourceSettings{address, stepKv, maxKv, loadMohm, maxMa};
}

// Wide limits, for the ranges.
SourceSettings Wide(double stepKv, double loadMohm)
{
    // 6553.5 kV and 655.35 mA are 65535 counts of the coarser ranges, so neither limit cuts in
    // before a range runs out.
    return Source(stepKv, 6553.5, loadMohm, 655.35);
}

INSTANTIATE_TEST_SUITE_P(
    VirtualSource, Scenarios,
    testing::Values(Scenario{"OffAfterStartUp",
                             SourceSettings{},
                             {{CommandCheck, Up, Readings{0, 0}, 0x00},
                              {CommandDown, Up, Readings{0, 0}}}},
                    Scenario{"StartUpDownStop",
                             SourceSettings{},
                             {{CommandStart, Up},
                              {CommandUp, Up, Readings{0.5, 0.05}},
                              {CommandUp, Up, Readings{1.0, 0.1}},
                              {CommandDown, Up, Readings{0.5, 0.05}},
                              {CommandStop, Up},
                              {CommandCheck, Up, Readings{0, 0}}}},
                    Scenario{"SetPointMovesWhileOff",
                             SourceSettings{},
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandCheck, Up, Readings{1.0, 0.1}}}},
                    Scenario{"ClampsAtZeroAndTheHighestSetPoint",
                             Source(10, 25, 10, 100),
                             {{CommandStart, Up},
                              {CommandDown, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{10, 1}},
                              {CommandUp, Up, Readings{20, 2}},
                              {CommandUp, Up, Readings{25, 2.5}},
                              {CommandUp, Up, Readings{25, 2.5}}}},
                    Scenario{"AnswersItsOwnAddressOnly",
                             Source(0.5, 30, 10, 2.5, 247),
                             {{CommandCheck, Up, Readings{0, 0}, std::nullopt, "247"},
                              {CommandCheck, Lost, std::nullopt, std::nullopt, "80"},
                              {CommandStart, Lost, std::nullopt, std::nullopt, "246"},
                              {CommandUp, Up, Readings{0, 0}, std::nullopt, "247"}}},
                    // 65535 counts is the most the finer range holds.
                    Scenario{"FineRangesUpTo65535Counts",
                             Wide(655.35, 65535),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{655.35, 0.010}, 0x00}}},
                    Scenario{"CoarseVoltagePast65535Counts",
                             Wide(655.36, 65536),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{655.4, 0.010}, 0x80}}},
                    Scenario{"FineCurrentUpTo65535Counts",
                             Wide(131.07, 2),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{131.07, 65.535}, 0x00}}},
                    Scenario{"CoarseCurrentPast65535Counts",
                             Wide(131.072, 2),
                             {{CommandStart, Up}, {CommandUp, Up, Readings{131.07, 65.54}, 0x08}}},
                    Scenario{"BothCoarse",
                             Wide(1000, 10),
                             {{CommandStart, Up},
                              {CommandUp, Up, Readings{1000, 100}, 0x88},
                              {CommandStop, Up},
                              {CommandCheck, Up, Readings{0, 0}, 0x00}}},
                    // 10 kV through 10 MΩ is 1 mA: at the limit, not above it.
                    Scenario{"NoAlarmAtTheLimit",
                             Source(5, 30, 10, 1),
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandCheck, Up, Readings{10, 1}}}},
                    Scenario{"StartAboveTheLimitRaisesTheAlarmAndStaysOff",
                             Source(5, 30, 10, 1),
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Alarm},
                              {CommandCheck, Up, Readings{0, 0}},
                              {CommandDown, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandCheck, Up, Readings{10, 1}}}},
                    Scenario{"UpPastTheLimitTripsTheOutput",
                             Source(5, 30, 10, 1),
                             {{CommandUp, Up, Readings{0, 0}},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandStart, Up},
                              {CommandUp, Up, Readings{0, 0}},
                              {CommandCheck, Up, Readings{0, 0}},
                              {CommandStart, Alarm}}}),
    [](const auto& info) { return std::string(info.param.name); });

// states and applied hold one entry for each exchange and must be of equal length, as the test
// indexes both with the same number.
struct FaultCase {
    const char* name;
    std::vector<FaultQuota> faults;
    // Use 0 or 1 here: the test expects a flipped bit in all replies when the rate is above 0, and
    // in none otherwise.
    double corruptRate;
    std::vector<LinkState> states; // of successive link checks
    std::vector<std::optional<FaultKind>> applied;
};

class Faults : public SourceOnLine, public testing::WithParamInterface<FaultCase>
{
};

TEST_P(Faults, SpoilTheirCountOfRepliesAndTheConsoleReadsWhatWasSent)
{
    const FaultCase& c = GetParam();
    Begin(WithFaults(c.faults, c.corruptRate));
    for (std::size_t i = 0; i < c.states.size(); ++i)
        EXPECT_EQ(Run(CommandCheck).state, c.states[i]) << "exchange " << i;

    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), c.states.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        SCOPED_TRACE("exchange " + std::to_string(i));
        EXPECT_EQ(history[i].fault, c.applied[i]);
        EXPECT_EQ(history[i].flippedBit.has_value(), c.corruptRate > 0);
        EXPECT_EQ(replies[i], AsRead(history[i].sent, LongReply::Length));
    }
}

constexpr std::optional<FaultKind> None = std::nullopt;

// A quota takes successive replies until its count is used up, then the next one takes over, and
// after the last the replies are untouched: {Silence, 2} spoils checks 0 and 1 and leaves 2 alone.
// A quota without a count is not used up. Corruption works apart from the quotas, so its replies
// are lost while applied stays None.
INSTANTIATE_TEST_SUITE_P(
    VirtualSource, Faults,
    testing::Values(
        FaultCase{"SilenceTwice",
                  {{FaultKind::Silence, 2}},
                  0.0,
                  {Lost, Lost, Up},
                  {FaultKind::Silence, FaultKind::Silence, None}},
        FaultCase{"ChecksumOnce",
                  {{FaultKind::BadChecksum, 1}},
                  0.0,
                  {Lost, Up},
                  {FaultKind::BadChecksum, None}},
        FaultCase{"TruncateOnce",
                  {{FaultKind::Truncated, 1}},
                  0.0,
                  {Lost, Up},
                  {FaultKind::Truncated, None}},
        FaultCase{"EveryReplyWithoutACount",
                  {{FaultKind::Silence, std::nullopt}},
                  0.0,
                  {Lost, Lost, Lost},
                  {FaultKind::Silence, FaultKind::Silence, FaultKind::Silence}},
        FaultCase{"InTheOrderGiven",
                  {{FaultKind::Silence, 1}, {FaultKind::BadChecksum, 1}, {FaultKind::Truncated, 1}},
                  0.0,
                  {Lost, Lost, Lost, Up},
                  {FaultKind::Silence, FaultKind::BadChecksum, FaultKind::Truncated, None}},
        FaultCase{"CorruptionAtRateOne", {}, 1.0, {Lost, Lost}, {None, None}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceOnLine, HistoryKeepsTheLastRequestsOnly)
{
    Begin();
    // Requests for another address: framed and kept, answered by nobody, so they go fast.
    const std::size_t sent = VirtualSource::HistoryLimit + 100;
    Bytes requests;
    for (std::size_t i = 0; i < sent; ++i) {
        // The low byte of the running number, so that a kept request tells which one it was; it
        // wraps after 255.
        const std::uint8_t command = static_cast<std::uint8_t>(i);
        const std::uint8_t request[] = {81, command, 0x00};
        requests.insert(requests.end(), request, request + 3);
        // The checksum must be right, or the source would drop the bytes as noise and count no
        // request.
        requests.push_back(Crc8(request, 3));
    }
    SendBytes(requests.data(), static_cast<DWORD>(requests.size()));
    const auto giveUp = Clock::now() + 5s;
    while (source->RequestCount() < sent && Clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);

    ASSERT_EQ(source->RequestCount(), sent);
    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), VirtualSource::HistoryLimit);
    // With 100 more than the limit, numbers 0 to 99 have been pushed out and number 100 is the
    // oldest left.
    EXPECT_EQ(history.front().request[RequestFrame::Command], static_cast<std::uint8_t>(100));
    EXPECT_EQ(history.back().request[RequestFrame::Command], static_cast<std::uint8_t>(sent - 1));
}

TEST(SourceTerminal, TheConsolesEndIsItsOwnersAlone)
{
    // Not started: the terminal and its mode are there from construction.
    const VirtualSource source(VirtualSourceSettings{});
    struct stat port {
    };
    ASSERT_EQ(stat(source.PortName().c_str(), &port), 0);
    EXPECT_EQ(port.st_mode & 07777, 0600u);
    EXPECT_EQ(port.st_uid, getuid());
}

TEST_F(SourceOnLine, ReplyFromAnotherAddressIsAcceptedByTheConsole)
{
    Begin(WithFaults({{FaultKind::ForeignAddress, 1}}));
    const ExchangeResult foreign = Run(CommandCheck);
    // The console takes the reply without comparing addresses, so the fault shows in the raw bytes
    // alone: 81 in place of 80.
    EXPECT_EQ(foreign.state, Up);
    ExpectReadings(foreign, Readings{0, 0});
    EXPECT_EQ(Run(CommandCheck).state, Up);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0][RequestFrame::Address], 81);
    EXPECT_EQ(replies[1][RequestFrame::Address], 80);
}

TEST_F(SourceOnLine, SurplusIsDiscardedBeforeTheNextRequest)
{
    Begin(WithFaults({{FaultKind::Surplus, 1}}));
    EXPECT_EQ(Run(CommandCheck).state, Up);
    EXPECT_EQ(Run(CommandCheck).state, Up);
    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), 2u);
    // The 8 bytes of a long reply and 4 surplus ones, which the console doesn't read with the
    // reply.
    ASSERT_EQ(history[0].sent.size(), 12u);
    // Had the leftover bytes not been thrown away, the second reply would begin with them.
    EXPECT_EQ(replies[1], history[1].sent);
}

TEST_F(SourceOnLine, LateReplyIsALostLinkAndIsDiscardedBeforeTheNextRequest)
{
    Begin(WithFaults({{FaultKind::Late, 1}}));
    EXPECT_EQ(Run(CommandStart).state, Lost);
    // Start is answered by a short reply of 4 bytes; nothing had come when the console gave up, so
    // it holds zeros.
    EXPECT_EQ(replies[0], Bytes(4, 0x00));
    const HandledRequest late = source->History().at(0);
    EXPECT_EQ(late.delay, LateReplyDelay);
    // Waits until 20 ms past the late reply's due time, so that it is on the line. Without this
    // the stop could go out first, and the test would prove nothing about old bytes.
    std::this_thread::sleep_until(late.received + late.delay + 20ms);

    // The stop is answered by its own reply, not by the late acknowledgement of start.
    EXPECT_EQ(Run(CommandStop).state, Up);
    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(replies[1], history[1].sent);
    EXPECT_NE(replies[1], late.sent);
}

TEST_F(SourceOnLine, StopCutsShortAReplyUnderWay)
{
    Begin(WithFaults({{FaultKind::Late, 1}}));
    // Sent bare and not through Run, which would wait out its reply time; Stop has to arrive while
    // the reply is pending.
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
    // A loop woken by a hang-up over and over would burn the whole 0.3 s.
    EXPECT_LT(CpuSeconds() - before, 0.15);

    OpenPort(source->PortName());
    EXPECT_EQ(Run(CommandCheck).state, Up);
}

// A program in a process of its own that holds the source's port: the console's channel
// (its lock and the exclusive flag), or a program that sets the flag alone. Nothing of this
// process stays open in it, as in a program started on its own.
class PortHolder
{
  public:
    // Returns once the child holds the port or has failed to: the child reports one byte through a
    // pipe, 'y' or 'n', and the constructor blocks on it. Check Holding before relying on it.
    PortHolder(const std::string& port, bool asTheConsole)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        child = fork();
        if (child == 0) {
            // fork hands the child copies of all descriptors, among them the source's side of the
            // terminal. Kept open here, they would outlive a close in the test process and falsify
            // what a last close does. The pipe's write end is spared for the answer.
            for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
                if (fd != ready[1])
                    close(fd);
            bool holding = false;
            if (asTheConsole) {
                OpenPort(port);
                holding = PortHandle != INVALID_HANDLE_VALUE;
            } else {
                const int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
                // With TIOCEXCL set, further opens of the terminal fail for ordinary users until
                // the flag is taken off.
                holding = fd >= 0 && ioctl(fd, TIOCEXCL) == 0;
            }
            const char answer = holding ? 'y' : 'n';
            // Written after the port is taken, so the test can go on the moment it reads 'y';
            // pause then keeps the port held until the signal comes.
            if (write(ready[1], &answer, 1) == 1)
                pause();
            // _exit skips the exit handlers and buffered output copied from the test process,
            // which would otherwise run or appear twice.
            _exit(0);
        }
        // With the parent's copy closed, the read below sees the end of the pipe if the child dies
        // without answering, instead of waiting for ever.
        close(ready[1]);
        char answer = 'n';
        holding = child > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~PortHolder() { Kill(); }

    bool Holding() const { return holding; }
    // Ends it as a crash does: nothing it holds is let go by the program itself.
    void Kill()
    {
        // Lets Kill be called twice, by the test and then by the destructor, and keeps kill from
        // getting -1, which would signal every process it may.
        if (child <= 0)
            return;
        kill(child, SIGKILL);
        // Waits for the child's end, when the system has closed its descriptors; the port is
        // released by the time Kill returns.
        waitpid(child, nullptr, 0);
        child = -1;
    }

  private:
    pid_t child = -1;
    bool holding = false;
};

// Whether the console's channel opens the port within a second.
bool OpensWithinASecond(const std::string& port)
{
    // Tries at least once. On success the port stays open in PortHandle, so the caller can Run at
    // once.
    const auto giveUp = Clock::now() + 1s;
    for (;;) {
        OpenPort(port);
        if (PortHandle != INVALID_HANDLE_VALUE)
            return true;
        if (Clock::now() > giveUp)
            return false;
        // The source looks for a left-over flag at intervals, so the first tries may fail.
        std::this_thread::sleep_for(50ms);
    }
}

// A console killed while it held the port leaves no flag behind that keeps the next one out,
// as a serial device's last close drops it; a program that still holds the flag keeps it.
TEST_F(SourceOnLine, PortOfAKilledConsoleOpensAgainButALivingHoldersFlagStays)
{
    // Not Begin, which would open the port in this process and leave none for the holder.
    source.emplace(VirtualSourceSettings{}, &log);
    source->Start();
    PortHolder console(source->PortName(), true);
    ASSERT_TRUE(console.Holding());
    console.Kill();
    EXPECT_TRUE(OpensWithinASecond(source->PortName()));
    EXPECT_EQ(Run(CommandCheck).state, Up);

    OpenPort("/dev/no-such-port"); // lets the port go
    // Sets the flag without the console's lock, so the refusal below can come from the flag alone.
    PortHolder other(source->PortName(), false);
    ASSERT_TRUE(other.Holding());
    std::this_thread::sleep_for(600ms); // more than two looks of the source
    OpenPort(source->PortName());
    // Still refused after the source had its chances to drop the flag: it must see that a living
    // program has the terminal open.
    EXPECT_EQ(PortHandle, INVALID_HANDLE_VALUE);
    other.Kill();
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

// CutRequest is the hard one: its three bytes and the next request's first read 50 6B 00 50, whose
// last byte isn't the 0x52 needed. The source must let go of these and find the request that
// starts at the fourth byte, not throw away four at a time.
INSTANTIATE_TEST_SUITE_P(VirtualSource, Resync,
                         testing::Values(ResyncCase{"OneByte", {0x00}},
                                         ResyncCase{"CutRequest", {0x50, 0x6B, 0x00}},
                                         ResyncCase{"FiveBytes", {0x12, 0x34, 0x56, 0x78, 0x9A}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StreamCase {
    const char* name;
    std::vector<Bytes> chunks; // as the reads hand them over
    std::vector<Bytes> requests;
    Bytes dropped;
};

class Framing : public testing::TestWithParam<StreamCase>
{
};

TEST_P(Framing, RequestsAreCutFromTheStream)
{
    RequestStream stream;
    std::vector<Bytes> requests;
    for (const Bytes& chunk : GetParam().chunks) {
        stream.Append(chunk);
        // Drains the stream after each chunk, since one chunk can complete more than one request.
        while (const std::optional<Request> request = stream.Next())
            requests.emplace_back(request->begin(), request->end());
    }
    EXPECT_EQ(requests, GetParam().requests);
    EXPECT_EQ(stream.TakeDropped(), GetParam().dropped);
}

const Bytes StartAt80{0x50, 0x64, 0x00, 0xCB};

// A request is four bytes. In NoiseBetween 0xFF 0x50 0x64 0x00 fails the checksum, so 0xFF alone
// is dropped and the next four match. Incomplete has three bytes, so 0x99 can't be judged yet, and
// both lists stay empty.
INSTANTIATE_TEST_SUITE_P(
    VirtualSource, Framing,
    testing::Values(StreamCase{"ByteByByte", {{0x50}, {0x6B}, {0x00}, {0x52}}, {CheckAt80}, {}},
                    StreamCase{"TwoInOneRead",
                               {{0x50, 0x6B, 0x00, 0x52, 0x50, 0x64, 0x00, 0xCB}},
                               {CheckAt80, StartAt80},
                               {}},
                    StreamCase{"NoiseBetween",
                               {{0x50, 0x6B, 0x00, 0x52, 0xFF}, {0x50, 0x64}, {0x00, 0xCB}},
                               {CheckAt80, StartAt80},
                               {0xFF}},
                    // A byte short of a request: it waits for more, dropping nothing yet.
                    StreamCase{"Incomplete", {{0x99, 0x50, 0x6B}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultPlan, TheSameSeedFlipsTheSameBits)
{
    FaultSettings settings;
    settings.corruptRate = 0.5;
    // Fixed, so the bounds on flipped below hold in all runs or in none.
    settings.seed = 42;
    // Two plans with equal settings must draw alike; both are drawn once in each turn, or they
    // would fall out of step.
    FaultPlan first(settings);
    FaultPlan second(settings);
    int flipped = 0;
    for (int reply = 0; reply < 64; ++reply) {
        // The argument is the reply's length in bytes, the result a bit index: 8 bytes give 0..63.
        const std::optional<std::size_t> bit = first.DrawFlippedBit(8);
        EXPECT_EQ(bit, second.DrawFlippedBit(8));
        if (bit) {
            EXPECT_LT(*bit, 64u);
            ++flipped;
        }
    }
    // At half the rate, 64 replies are neither all spared nor all flipped.
    EXPECT_GT(flipped, 0);
    EXPECT_LT(flipped, 64);
}

TEST_F(SourceOnLine, LogShowsEachRequestAndReplyInTheConsolesForm)
{
    Begin(WithFaults({{FaultKind::BadChecksum, 1}}));
    Run(CommandCheck);
    Run(CommandCheck);
    // Stopped first, so that the source no longer writes to log while it is read.
    source->Stop();

    const std::vector<std::string> lines = LinesOf(log.str());
    // Bytes are written in hex without leading zeros, hence 0x0. The spoiled checksum is the true
    // one with its bits inverted: 0xDF becomes 0x20. Both replies are otherwise the same, as a
    // check changes nothing.
    const std::vector<std::string> expected{
        "source on " + source->PortName() + " at address 80",
        "request 0x50 0x6B 0x0 0x52",
        "reply   0x50 0x6B 0x0 0x0 0x0 0x0 0x0 0x20  [fault: checksum]",
        "request 0x50 0x6B 0x0 0x52",
        "reply   0x50 0x6B 0x0 0x0 0x0 0x0 0x0 0xDF",
    };
    ASSERT_EQ(lines.size(), expected.size());
    // Twelve characters of time and a space make the 13 cut off below; the time itself can't be
    // known, so its form alone is checked.
    const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d\d\d )");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i].substr(0, 13), stamp)) << lines[i];
        EXPECT_EQ(lines[i].substr(13), expected[i]);
    }
}

// One value is joined by '=' and the others follow their option; both forms must parse alike.
// --fault may be repeated and adds to the list.
TEST(Options, EverySettingIsTaken)
{
    const auto parsed = ParseOptions(
        {"--address", "17",       "--step=0.25", "--max-kv",       "12",  "--load-mohm",
         "4.7",       "--max-ma", "2",           "--turnaround",   "0",   "--fault",
         "silence:2", "--fault",  "late",        "--corrupt-rate", "0.1", "--seed",
         "99",        "--link",   "/tmp/hv"});
    const Options* options = std::get_if<Options>(&parsed);
    ASSERT_NE(options, nullptr) << std::get<OptionError>(parsed).message;
    const VirtualSourceSettings& s = options->settings;
    EXPECT_EQ(s.source.address, 17);
    EXPECT_EQ(s.source.stepKv, 0.25);
    EXPECT_EQ(s.source.maxKv, 12.0);
    EXPECT_EQ(s.source.loadMohm, 4.7);
    EXPECT_EQ(s.source.maxMa, 2.0);
    EXPECT_EQ(s.turnaround, 0ms);
    ASSERT_EQ(s.faults.faults.size(), 2u);
    EXPECT_EQ(s.faults.faults[0].kind, FaultKind::Silence);
    EXPECT_EQ(s.faults.faults[0].count, 2u);
    EXPECT_EQ(s.faults.faults[1].kind, FaultKind::Late);
    EXPECT_EQ(s.faults.faults[1].count, std::nullopt);
    EXPECT_EQ(s.faults.corruptRate, 0.1);
    EXPECT_EQ(s.faults.seed, 99u);
    EXPECT_EQ(options->linkPath, "/tmp/hv");
    EXPECT_FALSE(options->help);
    EXPECT_TRUE(std::get<Options>(ParseOptions({"--help"})).help);
    // The short form is the help's own, as it says.
    EXPECT_TRUE(std::get<Options>(ParseOptions({"-h"})).help);
    EXPECT_NE(HelpText().find("-h, --help"), std::string::npos);
}

struct BadOptionCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class BadOptions : public testing::TestWithParam<BadOptionCase>
{
};

TEST_P(BadOptions, AreRefusedWithTheReason)
{
    const auto parsed = ParseOptions(GetParam().arguments);
    const OptionError* error = std::get_if<OptionError>(&parsed);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, GetParam().message);
}

// The range cases lie outside the limits named in their messages, some by a single step, such as 0
// and 248 for 1..247. A step of 5 is in its own range and is refused against --max-kv 4. Twenty
// digits or 1e999 get the range message and not 'is not a number'.
INSTANTIATE_TEST_SUITE_P(
    VirtualSource, BadOptions,
    testing::Values(
        BadOptionCase{"Unknown", {"--volts", "3"}, "unknown option '--volts'"},
        BadOptionCase{"MissingValue", {"--address"}, "--address needs a value"},
        BadOptionCase{"AddressZero", {"--address", "0"}, "--address: '0' is out of range 1..247"},
        BadOptionCase{"Address248", {"--address=248"}, "--address: '248' is out of range 1..247"},
        BadOptionCase{"AddressNoNumber", {"--address", "8O"}, "--address: '8O' is not a number"},
        BadOptionCase{"StepZero", {"--step", "0"}, "--step: '0' is out of range 0.001..6553.5"},
        BadOptionCase{
            "StepAboveMax", {"--step", "5", "--max-kv", "4"}, "--step: larger than --max-kv"},
        BadOptionCase{
            "MaxKvTooHigh", {"--max-kv", "7000"}, "--max-kv: '7000' is out of range 0..6553.5"},
        BadOptionCase{"LoadZero", {"--load-mohm", "0"}, "--load-mohm: '0' must be above 0"},
        BadOptionCase{
            "MaxMaNegative", {"--max-ma", "-1"}, "--max-ma: '-1' is out of range 0..655.35"},
        BadOptionCase{"TurnaroundNegative",
                      {"--turnaround", "-5"},
                      "--turnaround: '-5' is out of range 0..10000"},
        BadOptionCase{"RateAboveOne",
                      {"--corrupt-rate", "1.5"},
                      "--corrupt-rate: '1.5' is out of range 0..1"},
        BadOptionCase{"RateNotFinite",
                      {"--corrupt-rate", "nan"},
                      "--corrupt-rate: 'nan' is not a finite number"},
        BadOptionCase{"UnknownFault",
                      {"--fault", "noise"},
                      "--fault: unknown fault 'noise' (silence, checksum, truncate, surplus, "
                      "foreign or late)"},
        BadOptionCase{
            "FaultCountZero", {"--fault", "late:0"}, "--fault: '0' is out of range 1..1000000000"},
        BadOptionCase{"FaultCountNoNumber", {"--fault", "late:x"}, "--fault: 'x' is not a number"},
        BadOptionCase{
            "SeedNegative", {"--seed", "-1"}, "--seed: '-1' is out of range 0..4294967295"},
        BadOptionCase{"SeedBeyond32Bits",
                      {"--seed", "4294967296"},
                      "--seed: '4294967296' is out of range 0..4294967295"},
        BadOptionCase{"AddressOfTwentyDigits",
                      {"--address", "12345678901234567890"},
                      "--address: '12345678901234567890' is out of range 1..247"},
        BadOptionCase{"KilovoltsBeyondADouble",
                      {"--max-kv", "1e999"},
                      "--max-kv: '1e999' is out of range 0..6553.5"},
        BadOptionCase{"EmptyLink", {"--link="}, "--link: an empty path"}),
    [](const auto& info) { return std::string(info.param.name); });

// The built program, run as a child with its standard output and error on pipes, or with
// some of its standard descriptors closed.
class Program
{
  public:
    // Starts the program at once and throws if a pipe or the program can't be had. The
    // closedDescriptors are closed in the child before the program runs.
    explicit Program(const std::vector<std::string>& arguments,
                     const std::vector<int>& closedDescriptors = {})
    {
        int out[2];
        int err[2];
        // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 copies made below lose
        // the flag and stay open.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        // Added after the dup2 actions, as they run in order; the other way round dup2 would open
        // the descriptor again.
        for (int fd : closedDescriptors)
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv{const_cast<char*>(VIRTUAL_SOURCE_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int failed =
            posix_spawn(&pid, VIRTUAL_SOURCE_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The test must not keep the write ends, or reading Errors would never reach the end of
        // the pipe.
        close(out[1]);
        close(err[1]);
        output = out[0];
        errors = err[0];
        if (failed != 0)
            throw std::runtime_error("the program did not start");
    }

    ~Program()
    {
        // pid is -1 after Wait; otherwise a test left early still ends and reaps its program.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(output);
        if (errors >= 0)
            close(errors);
    }

    // The first line on standard output, waiting at most a second for it.
    std::string FirstLine()
    {
        // Stays empty when the program ends or closes its output without a line. What came before
        // the limit is returned even without a newline.
        std::string line;
        const auto giveUp = Clock::now() + 1s;
        char c = 0;
        while (Clock::now() < giveUp) {
            pollfd watched{output, POLLIN, 0};
            if (poll(&watched, 1, 50) <= 0)
                continue;
            // One byte at a time, so nothing after the newline is taken from the pipe. A read of 0
            // is the end of the output.
            if (read(output, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    // Call before Wait, which sets pid to -1; kill would take that as every process it may signal.
    void Signal(int signal) { kill(pid, signal); }
    bool Running() const { return kill(pid, 0) == 0; }
    // Stops reading standard error, as a log piped into head does once it has its lines.
    void CloseErrors()
    {
        close(errors);
        errors = -1;
    }

    // The exit status, or -1 when it ended otherwise.
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // The process is reaped and its number may be given out again, so the destructor must not
        // signal it.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Standard error up to its end; call after Wait.
    std::string Errors()
    {
        std::string text;
        char chunk[256];
        // Ends when the pipe reports its end, which takes all its write ends to be closed; with
        // the program still running this would block.
        for (ssize_t n; (n = read(errors, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
        return text;
    }

  private:
    pid_t pid = -1;
    int output = -1;
    int errors = -1;
};

TEST(ProgramRun, BadOptionExitsNonZeroWithTheReason)
{
    Program program({"--address", "300"});
    EXPECT_EQ(program.Wait(), 2);
    EXPECT_NE(program.Errors().find("--address: '300' is out of range 1..247"), std::string::npos);
}

TEST(ProgramRun, AnswersOnItsLinkUntilTerminatedThenRemovesTheLink)
{
    TemporaryFolder folder;
    const std::string link = folder / "hv";
    Program program({"--link", link});
    // Reading the line also waits until the program is ready, so the link can be looked at next.
    const std::string portName = program.FirstLine();
    ASSERT_FALSE(portName.empty());
    EXPECT_EQ(std::filesystem::read_symlink(link), portName);

    OpenPort(link);
    const ExchangeObserver quiet{[](auto) {}, [](auto) {}};
    EXPECT_EQ(RunExchange(CommandCheck, "80", quiet).state, Up);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    // symlink_status looks at the link itself. exists(link) would follow it and be false for a
    // link left behind, too, as the terminal is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_NE(program.Errors().find("request 0x50 0x6B 0x0 0x52"), std::string::npos);
}

// Waits up to a second for the program to put its link in place.
bool LinkAppears(const std::filesystem::path& link)
{
    const auto giveUp = Clock::now() + 1s;
    while (!std::filesystem::exists(std::filesystem::symlink_status(link)))
        if (Clock::now() > giveUp)
            return false;
        else
            std::this_thread::sleep_for(10ms);
    return true;
}

TEST(ProgramRun, WithItsStandardStreamsClosedTheLineCarriesNothingButReplies)
{
    TemporaryFolder folder;
    const std::string link = folder / "hv";
    // With descriptor 1 free, the next file the program opens could get it, even the terminal, and
    // text for standard output would go to the console. FirstLine can't be used here, so
    // LinkAppears does the waiting.
    Program program({"--link", link}, {STDOUT_FILENO});
    ASSERT_TRUE(LinkAppears(link));

    OpenPort(link);
    std::this_thread::sleep_for(50ms);
    std::uint8_t stray[16];
    EXPECT_EQ(ReceiveBytes(stray, sizeof stray), 0u); // no port name came down the line
    const ExchangeObserver quiet{[](auto) {}, [](auto) {}};
    EXPECT_EQ(RunExchange(CommandCheck, "80", quiet).state, Up);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

TEST(ProgramRun, LogNobodyReadsLeavesTheSourceAnswering)
{
    TemporaryFolder folder;
    const std::string link = folder / "hv";
    Program program({"--link", link});
    ASSERT_FALSE(program.FirstLine().empty());
    // Writes to standard error now meet a pipe without a reader, which raises SIGPIPE and ends a
    // program that doesn't deal with it.
    program.CloseErrors();

    OpenPort(link);
    const ExchangeObserver quiet{[](auto) {}, [](auto) {}};
    for (int i = 0; i < 5; ++i) // each logs a request and a reply into the closed pipe
        EXPECT_EQ(RunExchange(CommandCheck, "80", quiet).state, Up) << i;
    EXPECT_TRUE(program.Running());

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

struct LinkRefusal {
    const char* name;
    // Puts something at the path, or not; returns where the link is asked for.
    std::filesystem::path (*prepare)(const std::filesystem::path& folder);
    // What follows the path in the message. The beginning is enough, as the test compares no
    // further: MissingFolder stops in mid-sentence.
    const char* reason;
};

class LinkRefusals : public testing::TestWithParam<LinkRefusal>
{
};

// Whatever is at the link's path is left as it was, and the program says only why it stops:
// no port, no log of a source that never served.
TEST_P(LinkRefusals, LeaveThePathAsItIsAndSayOnlyWhy)
{
    TemporaryFolder folder;
    const std::filesystem::path link = GetParam().prepare(folder.Path());
    // Where nothing is at the path, the type is not_found and must remain so; a dangling link is
    // seen as a link.
    const auto before = std::filesystem::symlink_status(link).type();
    Program program({"--link", link.string()});
    EXPECT_TRUE(program.FirstLine().empty());
    EXPECT_EQ(program.Wait(), 1);
    const std::string errors = program.Errors();
    EXPECT_EQ(errors.rfind("lort-virtual-source: " + link.string() + GetParam().reason, 0), 0u)
        << errors;
    EXPECT_EQ(LinesOf(errors).size(), 1u) << errors;
    EXPECT_EQ(std::filesystem::symlink_status(link).type(), before);
}

// Both links made here dangle; what tells them apart is the target, as a missing terminal under
// /dev/pts gets the message about a stale link. The lambdas fit the function pointer because they
// capture nothing.
INSTANTIATE_TEST_SUITE_P(
    ProgramRun, LinkRefusals,
    testing::Values(
        LinkRefusal{"SomebodyElsesLink",
                    [](const std::filesystem::path& folder) {
                        std::filesystem::create_symlink("/somebody/elses/target", folder / "hv");
                        return folder / "hv";
                    },
                    " exists already; give a path where nothing is"},
        LinkRefusal{"FileThere",
                    [](const std::filesystem::path& folder) {
                        std::ofstream(folder / "hv") << "notes\n";
                        return folder / "hv";
                    },
                    " exists already; give a path where nothing is"},
        // A source killed before it could remove its link: the terminal is gone.
        LinkRefusal{"StaleLinkOfAnEndedSource",
                    [](const std::filesystem::path& folder) {
                        std::filesystem::create_symlink("/dev/pts/99999", folder / "hv");
                        return folder / "hv";
                    },
                    " is a stale link to /dev/pts/99999, left by a source that has ended; "
                    "remove it, or give another path"},
        LinkRefusal{"MissingFolder",
                    [](const std::filesystem::path& folder) { return folder / "gone" / "hv"; },
                    ": there is no folder "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
