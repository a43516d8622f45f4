#include "tools/virtual_source/virtual_source.h"

#include "tools/virtual_source/traffic_log.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// How long to hold off after a hang-up, so that a line that stays hung up cannot make the
// loop spin.
constexpr std::chrono::milliseconds HangUpPause{100};

// How often an idle source looks whether a console that held the port has gone without
// letting it go.
constexpr int AbandonedPortCheckMs = 250;

constexpr std::size_t ChunkSize = 256;

// Replies go out at the pace of 9600 baud, ten bits to a byte.
constexpr std::chrono::nanoseconds ByteTime{10'000'000'000 / 9600};

timespec TimeLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    return timespec{static_cast<time_t>(left.count() / 1'000'000'000),
                    static_cast<long>(left.count() % 1'000'000'000)};
}

} // namespace

VirtualSource::VirtualSource(const VirtualSourceSettings& settings, std::ostream* log)
    : settings(settings),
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
    while (!stop.stop_requested()) {
        pollfd watched[2] = {{terminal.Descriptor(), POLLIN, 0}, {wake.Descriptor(), POLLIN, 0}};
        const int ready = poll(watched, 2, AbandonedPortCheckMs);
        if (ready < 0)
            continue; // interrupted by a signal
        if (ready == 0) {
            terminal.ReleaseAbandonedPort();
            continue;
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
