/*
 * Runs the jobs for one serial line on a thread of its own: Submit queues them by priority, Next
 * picks one, Exchange makes it and Run hands the outcome to the job's `done`. The queues and
 * `stopping` are shared with the callers and touched only under `lock`. Whether the line is gone
 * and when to try it again is known to the worker's thread alone and needs no lock.
 */
#include "tools/lort/serve/line_worker.h"

#include "serial/port.h"
#include "tools/lort/port_session.h"
#include "words/port_warnings.h"

#include <algorithm>

namespace
{

using Clock = std::chrono::steady_clock;

// As lort watch tries a lost line again: 1 s after, then doubling up to 30 s.
constexpr auto FirstReopenWait = std::chrono::seconds(1);
constexpr auto LongestReopenWait = std::chrono::seconds(30);

std::string AddressText(std::uint8_t address)
{
    return std::to_string(address);
}

} // namespace

// `thread` is the last member declared, so the queues, the lock and the flags exist before Run
// starts to use them.
LineWorker::LineWorker(std::string port, std::function<void(const std::string&)> told)
    : port(std::move(port)), told(std::move(told)), thread([this] { Run(); })
{
}

LineWorker::~LineWorker()
{
    Stop();
}

void LineWorker::Submit(LineJob job)
{
    {
        const std::lock_guard guard(lock);
        if (stopping)
            return;
        queues[static_cast<int>(job.priority)].push_back(std::move(job));
    }
    wake.notify_one();
}

// May be called twice, as the destructor does after an earlier Stop, but not from `done` or
// `told`: the thread cannot join itself.
void LineWorker::Stop()
{
    {
        const std::lock_guard guard(lock);
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

std::optional<LineJob> LineWorker::Next()
{
    std::unique_lock guard(lock);
    for (;;) {
        if (stopping)
            return std::nullopt;
        // Each search starts again at the presses, so a new press overtakes queries that wait
        // already.
        for (std::deque<LineJob>& queue : queues) {
            while (!queue.empty()) {
                LineJob job = std::move(queue.front());
                queue.pop_front();
                if (!job.owner.expired())
                    return job;
            }
        }
        wake.wait(guard);
    }
}

void LineWorker::Run()
{
    while (std::optional<LineJob> job = Next()) {
        const LineOutcome outcome = Exchange(*job);
        // The client may have gone while its exchange ran: its reply is dropped.
        if (!job->owner.expired() && job->done)
            job->done(outcome);
    }
}

bool LineWorker::LineThere()
{
    if (!gone)
        return true;
    if (Clock::now() < nextTry)
        return false;
    if (!ReopenPort(port)) {
        // Tries follow a loss after 1 s, then 2, 4, 8, 16 and 30 s, and only when a job asks for
        // the line.
        reopenWait = std::min<Clock::duration>(reopenWait * 2, LongestReopenWait);
        nextTry = Clock::now() + reopenWait;
        return false;
    }
    told(std::string(LineBackText));
    gone = false;
    return true;
}

LineOutcome LineWorker::Exchange(const LineJob& job)
{
    LineOutcome outcome;
    outcome.when = std::chrono::system_clock::now();
    if (!LineThere())
        return outcome;
    std::vector<std::uint8_t> reply;
    const ExchangeObserver observer{[](std::span<const std::uint8_t>) {},
                                    [&reply](std::span<const std::uint8_t> bytes) {
                                        reply.assign(bytes.begin(), bytes.end());
                                    }};
    const auto start = Clock::now();
    const ExchangeResult result = RunExchange(job.command, AddressText(job.address), observer);
    outcome.took = Clock::now() - start;
    reply.resize(std::min<std::size_t>(reply.size(), result.received));
    outcome.reply = std::move(reply);
    if (const std::optional<PortLoss> loss = PortLost()) {
        told(LineGoneText(*loss));
        gone = true;
        reopenWait = FirstReopenWait;
        nextTry = Clock::now() + reopenWait;
        // An unsent request leaves the result empty; one that was sent keeps its result, as the
        // source may have received it.
        if (!loss->requestSent)
            return outcome;
    }
    outcome.result = result;
    return outcome;
}
