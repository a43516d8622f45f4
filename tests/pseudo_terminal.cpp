// What a test device does the same way on every system.
#include "tests/pseudo_terminal.h"

#include <thread>

void PseudoTerminal::Send(const std::vector<Burst>& bursts,
                          std::chrono::steady_clock::time_point from)
{
    for (const Burst& burst : bursts) {
        std::this_thread::sleep_until(from + burst.after);
        Send(burst.bytes);
    }
}

std::jthread PseudoTerminal::AnswerNextRequest(Bytes reply, std::chrono::milliseconds wait)
{
    return std::jthread([this, reply = std::move(reply), wait] {
        if (Receive(4, wait).size() == 4)
            Send(reply);
    });
}
