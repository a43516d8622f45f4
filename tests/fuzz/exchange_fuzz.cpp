// RunExchange over the port channel, with the serial layer replaced by the fuzzer's line:
// the first byte picks the command, the second how many bytes the line delivers in answer to
// the request, the rest are what it delivers.
// Whatever arrives, the exchange hands over exactly the reply's length and reports a link
// only for a whole reply whose checksum is right.
#include "protocol/exchange.h"
#include "serial/port.h"
#include "tests/fuzz/fuzz_serial_layer.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace
{

constexpr Command Commands[] = {CommandCheck, CommandStart, CommandStop, CommandUp, CommandDown};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    OpenPort("COM1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Command command = Commands[data[0] % std::size(Commands)];
    const std::size_t delivered = std::min<std::size_t>(data[1], size - 2);
    const std::span<const std::uint8_t> line(data + 2, delivered);
    AnswerNextWriteWith(line);

    const std::size_t length = DescribeCommand(command).replyLength;
    int requests = 0;
    int replies = 0;
    const ExchangeObserver observer{
        [&](std::span<const std::uint8_t> request) {
            requests += request.size() == RequestFrame::Length;
        },
        [&](std::span<const std::uint8_t> reply) { replies += reply.size() == length; }};
    const ExchangeResult result = RunExchange(command, "80", observer);

    const bool whole = delivered >= length;
    const bool passes = whole && VerifyReply(line.data(), length);
    const bool linked = result.state != LinkState::LinkLost;
    const bool readingsExpected = passes && length == LongReply::Length;
    if (requests != 1 || replies != 1 || linked != passes ||
        result.readings.has_value() != readingsExpected ||
        (result.state == LinkState::LinkAlarm && command != CommandStart))
        std::abort();
    return 0;
}
