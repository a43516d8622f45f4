// Prints how long exchanges take against a source that answers at once, beyond the fixed
// reply wait, how closely silent reads keep their nominal total time-outs, and how long
// re-opening the port takes.
#include "bench/median.h"
#include "protocol/exchange.h"
#include "serial/port.h"
#include "tests/pseudo_terminal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int Exchanges = 100;
constexpr int SilentReads = 10;
constexpr int Opens = 100;

// Answers every request with a valid long reply as soon as its four bytes are in.
void AnswerAtOnce(PseudoTerminal& device, const std::atomic<bool>& running)
{
    const Bytes reply{0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x8C};
    while (running) {
        if (device.Receive(4, std::chrono::milliseconds(20)).size() == 4)
            device.Send(reply);
    }
}

void PrintSpread(const char* what, const std::vector<double>& values)
{
    std::printf("%-44s median %7.3f ms   worst %7.3f ms\n", what, Median(values),
                *std::max_element(values.begin(), values.end()));
}

std::vector<double> ExchangeOverheads(PseudoTerminal& device)
{
    std::atomic<bool> running = true;
    std::thread source(AnswerAtOnce, std::ref(device), std::cref(running));
    std::vector<double> overheads;
    for (int i = 0; i < Exchanges; ++i) {
        const auto start = Clock::now();
        const ExchangeResult result = RunExchange(CommandCheck, "80", QuietObserver);
        overheads.push_back(Milliseconds(Clock::now() - start).count() - ReplyWaitMs);
        if (result.state != LinkState::LinkUp)
            std::printf("exchange %d: the reply did not pass\n", i);
    }
    running = false;
    source.join();
    return overheads;
}

// How far silent reads of `count` bytes end past their total time-out.
std::vector<double> SilentReadErrors(std::uint32_t count)
{
    std::vector<double> errors;
    std::uint8_t buffer[8];
    for (int i = 0; i < SilentReads; ++i) {
        const auto start = Clock::now();
        ReceiveBytes(buffer, count);
        errors.push_back(Milliseconds(Clock::now() - start).count() - SilentReadMs(count));
    }
    return errors;
}

// "silent 4-byte read, past its 150 ms:"
std::string SilentReadLine(std::uint32_t count)
{
    return "silent " + std::to_string(count) + "-byte read, past its " +
           std::to_string(SilentReadMs(count)) + " ms:";
}

// Each open looks through the running processes for one that has the port as its
// controlling terminal, and the port list opens at every change of its text.
std::vector<double> OpenTimes(const PseudoTerminal& device)
{
    std::vector<double> times;
    for (int i = 0; i < Opens; ++i) {
        const auto start = Clock::now();
        OpenPort(device.PortName());
        times.push_back(Milliseconds(Clock::now() - start).count());
    }
    return times;
}

} // namespace

int main()
{
    PseudoTerminal device;
    OpenPort(device.PortName());
    const std::string waitLine =
        "link check, time beyond the " + std::to_string(ReplyWaitMs) + " ms wait:";
    PrintSpread(waitLine.c_str(), ExchangeOverheads(device));
    for (const std::uint32_t count : {ShortReply::Length, LongReply::Length})
        PrintSpread(SilentReadLine(count).c_str(), SilentReadErrors(count));
    PrintSpread("re-opening the port:", OpenTimes(device));
    return 0;
}
