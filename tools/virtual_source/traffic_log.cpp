/*
 * Turns handled requests and dropped bytes into one-line texts, with HexBytes spelling out the
 * bytes for each of them, and leaves the time stamp and the stream to WriteLogLine.
 */
#include "tools/virtual_source/traffic_log.h"

#include "words/log_line.h"

#include <chrono>
#include <cstdio>
#include <ctime>

std::string HexBytes(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += LogLine(byte);
    }
    return text;
}

std::string DescribeRequest(const HandledRequest& handled)
{
    std::string text = "request " + HexBytes(handled.request);
    if (!handled.forThisSource)
        text += "  (another address or an unknown command: no reply)";
    return text;
}

std::string DescribeReply(const HandledRequest& handled)
{
    // The spaces after "reply" pad it to the eight characters of "request ", so that the bytes of
    // both lines start in the same column.
    std::string text = handled.sent.empty() ? "no reply" : "reply   " + HexBytes(handled.sent);
    if (handled.fault)
        text += "  [fault: " + std::string(FaultName(*handled.fault)) + "]";
    if (handled.flippedBit)
        text += "  [corrupted: bit " + std::to_string(*handled.flippedBit) + " flipped]";
    return text;
}

std::string DescribeDropped(std::span<const std::uint8_t> dropped)
{
    return "dropped " + HexBytes(dropped) + "  (no request there: resynchronising)";
}

void WriteLogLine(std::ostream& out, std::string_view text)
{
    using namespace std::chrono;
    // One reading of the clock gives both parts of the stamp: a second reading could fall in the
    // next second and pair its milliseconds with the old one.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    out << stamp << ' ' << text << std::endl;
}
