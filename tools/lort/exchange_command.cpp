// lort check, start, stop, up and down: one exchange, as a button of the console.
#include "serial/port.h"
#include "tools/lort/commands.h"
#include "tools/lort/port_session.h"
#include "words/display_texts.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// The request and the reply as the exchange hands them over.
struct Traffic {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;

    ExchangeObserver Observer()
    {
        return {[this](std::span<const std::uint8_t> bytes) {
                    request.assign(bytes.begin(), bytes.end());
                },
                [this](std::span<const std::uint8_t> bytes) {
                    reply.assign(bytes.begin(), bytes.end());
                }};
    }
};

// "reply   0x50 0x6B 0x0 0x52": the label and the bytes in a column of their own; the label
// alone where no byte came.
std::string BytesLine(const std::string& label, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t BytesColumn = 8;
    if (bytes.empty())
        return label;
    return label + std::string(BytesColumn - label.size(), ' ') + LogLines(bytes);
}

std::string Milliseconds(Clock::duration took)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  std::chrono::duration<double, std::milli>(took).count());
    return text;
}

} // namespace

ExitStatus RunOneExchange(const Invocation& in)
{
    if (!OpenPortOrSay(in.port))
        return ExitStatus::Unavailable;
    Traffic traffic;
    const auto start = Clock::now();
    const ExchangeResult result =
        RunExchange(in.command, std::to_string(in.address), traffic.Observer());
    const auto took = Clock::now() - start;
    // The console's log shows each of the reply's places, zeros where nothing came; lort gives
    // only the bytes that came.
    const auto reply = std::span<const std::uint8_t>(traffic.reply).first(result.received);

    if (in.format == Format::Json) {
        PrintLine("{\"command\":" + JsonString(in.taskName) + ",\"address\":" +
                  std::to_string(in.address) + ",\"port\":" + JsonString(in.port) +
                  ",\"request\":" + JsonBytes(traffic.request) + ",\"reply\":" + JsonBytes(reply) +
                  "," + LinkJson(result) + ",\"milliseconds\":" + Milliseconds(took) + "}");
    } else {
        PrintLine(BytesLine("request", traffic.request));
        PrintLine(BytesLine("reply", reply));
        PrintLine(StatusWord(result.state));
        if (result.readings) {
            PrintLine(KilovoltsReadout(result.readings->kilovolts));
            PrintLine(MilliamperesReadout(result.readings->milliamperes));
        }
    }
    if (const std::optional<PortLoss> loss = PortLost())
        SayPortLost(*loss);
    return ExitFor(result.state);
}
