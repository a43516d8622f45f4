#include "tools/virtual_source/virtual_source.h"

#include "tools/virtual_source/traffic_log.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// How long to hold off after a hang-up, so that a line that stays hung up cannot make the
// loop spin.
constexpr std::chrono::milliseconds HangUpPause{100};

// A close is reported before the kernel lets go of the closed descriptor's lock, so a console
// killed a moment ago may still seem to hold the port: while its lock is found held, the port
// is looked at again this many times, this far apart.
constexpr int LockLooks = 10;
constexpr std::chrono::milliseconds LockLookPause{50};

constexpr std::size_t ChunkSize = 256;

// Replies go out at the pace of 9600 baud, ten bits to a byte.
constexpr std::chrono::nanoseconds ByteTime{10'000'000'000 / 9600};

int MillisecondsLeft(Clock::time_point deadline)
{
    // Rounded up, so that a wait never ends just before its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

timespec TimeLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    return timespec{static_cast<time_t>(left.count() / 1'000'000'000),
                    static_cast<long>(left.count() % 1'000'000'000)};
}

} // namespace

VirtualSource::VirtualSource(const VirtualSourceSettings& settings, std::ostream* log)
    : settings(settings), portCloses(terminal.PortName()),
      responder(settings.source, settings.faults, settings.turnaround, settings.jitter), log(log)
{
}

VirtualSource::~VirtualSource()
{
    Stop();
}

void VirtualSource::Start()
{
    if (worker.joinable())
        return;
    // Logged once the source serves, so that a program that cannot go on says only why.
    Log("source on " + PortName() + " at address " + std::to_string(settings.source.address));
    if (settings.faults.corruptRate > 0 || settings.jitter.count() > 0)
        Log("random seed " + std::to_string(Seed()));
    wake.Clear(); // what a previous Stop left
    worker = std::jthread([this](std::stop_token stop) { Serve(stop); });
}

void VirtualSource::Stop()
{
    if (!worker.joinable())
        return;
    worker.request_stop();
    worker.join();
}

std::vector<HandledRequest> VirtualSource::History() const
{
    const std::lock_guard lock(historyLock);
    return {history.begin(), history.end()};
}

std::uint64_t VirtualSource::RequestCount() const
{
    const std::lock_guard lock(historyLock);
    return requestCount;
}

void VirtualSource::Serve(std::stop_token stop)
{
    const std::stop_callback wakeOnStop(stop, [this] { wake.Notify(); });
    int looksLeft = 0;
    auto nextLook = Clock::now();
    while (!stop.stop_requested()) {
        pollfd watched[3] = {{terminal.Descriptor(), POLLIN, 0},
                             {portCloses.Descriptor(), POLLIN, 0},
                             {wake.Descriptor(), POLLIN, 0}};
        if (poll(watched, 3, looksLeft > 0 ? MillisecondsLeft(nextLook) : -1) < 0)
            continue; // interrupted by a signal
        // Only a close can leave the port abandoned. The source's own reopening makes one too,
        // which costs a look and no more.
        if (watched[1].revents != 0) {
            portCloses.Clear();
            looksLeft = LockLooks;
            nextLook = Clock::now();
        }
        if (looksLeft > 0 && Clock::now() >= nextLook) {
            looksLeft = terminal.ReleaseAbandonedPort() ? looksLeft - 1 : 0;
            nextLook = Clock::now() + LockLookPause;
        }
        const short events = watched[0].revents;
        if (events & (POLLHUP | POLLERR)) {
            // Only a hang-up forced on the console's end can bring this about, as a
            // descriptor of it is held open; a fresh one clears it.
            terminal.ReopenConsoleEnd();
            PauseUntil(Clock::now() + HangUpPause, stop);
        } else if (events & POLLIN) {
            ReadAndAnswer(stop);
        }
    }
}

void VirtualSource::ReadAndAnswer(std::stop_token stop)
{
    std::uint8_t chunk[ChunkSize];
    const ssize_t got = read(terminal.Descriptor(), chunk, sizeof chunk);
    if (got <= 0)
        return;
    const auto received = Clock::now();
    stream.Append(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)));
    while (const std::optional<Request> request = stream.Next()) {
        LogDropped();
        const HandledRequest handled = responder.Handle(*request, received);
        Log(DescribeRequest(handled));
        {
            const std::lock_guard lock(historyLock);
            history.push_back(handled);
            if (history.size() > HistoryLimit)
                history.pop_front();
            ++requestCount;
        }
        if (handled.forThisSource && !SendReply(handled, stop))
            return;
    }
    LogDropped();
}

bool VirtualSource::SendReply(const HandledRequest& handled, std::stop_token stop)
{
    if (!handled.sent.empty() && !PauseUntil(handled.received + handled.delay, stop))
        return false;
    Log(DescribeReply(handled));
    const auto start = Clock::now();
    for (std::size_t i = 0; i < handled.sent.size(); ++i) {
        if (!PauseUntil(start + i * ByteTime, stop))
            return false;
        // A byte the line cannot take is lost, as on a serial line without flow control.
        [[maybe_unused]] const ssize_t written = write(terminal.Descriptor(), &handled.sent[i], 1);
    }
    return true;
}

bool VirtualSource::PauseUntil(Clock::time_point deadline, std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (Clock::now() >= deadline)
            return true;
        const timespec left = TimeLeft(deadline);
        pollfd watched{wake.Descriptor(), POLLIN, 0};
        ppoll(&watched, 1, &left, nullptr);
    }
    return false;
}

void VirtualSource::Log(const std::string& text)
{
    if (log != nullptr)
        WriteLogLine(*log, text);
}

void VirtualSource::LogDropped()
{
    const Bytes dropped = stream.TakeDropped();
    if (!dropped.empty())
        Log(DescribeDropped(dropped));
}
