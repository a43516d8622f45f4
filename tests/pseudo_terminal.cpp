// What a test device does the same way on every system.
#include "tests/pseudo_terminal.h"

#include <thread>

// Each burst is timed from `from`, not from the burst before, so time spent writing does not add
// up: bursts at 0 and 100 ms start 100 ms apart even if the first takes 30 ms to write. A burst
// whose time has passed goes out at once.
void PseudoTerminal::Send(const std::vector<Burst>& bursts,
                          std::chrono::steady_clock::time_point from)
{
    for (const Burst& burst : bursts) {
        std::this_thread::sleep_until(from + burst.after);
        Send(burst.bytes);
    }
}

Bytes PseudoTerminal::Receive(std::size_t most, std::chrono::milliseconds wait)
{
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < most) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast cuts towards zero, so less than a whole millisecond left ends the wait.
        if (left.count() <= 0)
            break;
        const Bytes chunk = ReadWithin(most - got.size(), left);
        if (chunk.empty())
            break;
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    return got;
}

std::jthread PseudoTerminal::AnswerNextRequest(Bytes reply, std::chrono::milliseconds wait)
{
    // The thread uses this device through `this`, so the device must outlive the returned jthread.
    return std::jthread([this, reply = std::move(reply), wait] {
        if (Receive(4, wait).size() == 4)
            Send(reply);
    });
}

std::jthread PseudoTerminal::AnswerRequestsFor(std::uint8_t address, Bytes reply,
                                               std::chrono::milliseconds after)
{
    return std::jthread([this, address, reply = std::move(reply), after](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // The short wait lets a stop request be seen about every 100 ms.
            const Bytes request = Receive(4, std::chrono::milliseconds(100));
            if (request.size() != 4 || request[0] != address)
                continue;
            std::this_thread::sleep_for(after);
            Send(reply);
        }
    });
}
