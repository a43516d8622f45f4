// The client's reading of what a serial server sends, however the network splits it. The first
// byte seeds the split, the rest is the stream: the Reader, fed the stream in those pieces,
// finds the same data and commands, each at the same place among the data, as a plain reading
// of the whole stream does. The same bytes, taken as data, commands and subnegotiations the
// client sends, come back as they were meant once framed and read again.
#include "serial/telnet.h"
#include "tests/fuzz/telnet_reference.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

namespace
{

bool SameEvents(const std::vector<telnet::Event>& a, const std::vector<telnet::Event>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.verb == y.verb && x.option == y.option && x.value == y.value && x.at == y.at;
    });
}

// The stream read by a Reader in pieces of 1 to 16 bytes, as `split` draws them.
telnet_reference::Reading ReadInPieces(std::span<const std::uint8_t> stream,
                                       std::minstd_rand& split)
{
    telnet_reference::Reading read;
    telnet::Reader reader;
    while (!stream.empty()) {
        const std::size_t piece = std::min<std::size_t>(split() % 16 + 1, stream.size());
        reader.Take(stream.first(piece), read.data, read.events);
        stream = stream.subspan(piece);
    }
    return read;
}

void CheckReading(std::span<const std::uint8_t> stream, std::minstd_rand& split)
{
    const telnet_reference::Reading pieces = ReadInPieces(stream, split);
    const telnet_reference::Reading whole = telnet_reference::Read(stream);
    if (pieces.data != whole.data || !SameEvents(pieces.events, whole.events))
        std::abort();
}

// What the client means to send, drawn from the bytes: runs of data, negotiations, and
// subnegotiations with a command and a value; framed as the client frames them.
struct Meant {
    std::vector<std::uint8_t> framed;
    telnet_reference::Reading read;
};

Meant MeantFrom(std::span<const std::uint8_t> bytes)
{
    Meant meant;
    const auto next = [&bytes] {
        const std::uint8_t byte = bytes.empty() ? 0 : bytes.front();
        bytes = bytes.empty() ? bytes : bytes.subspan(1);
        return byte;
    };
    const auto run = [&bytes](std::size_t length) {
        const std::span<const std::uint8_t> taken = bytes.first(std::min(length, bytes.size()));
        bytes = bytes.subspan(taken.size());
        return taken;
    };
    while (!bytes.empty()) {
        const std::uint8_t kind = next();
        if (kind % 3 == 0) {
            const std::span<const std::uint8_t> data = run(kind / 3 % 16 + 1);
            telnet::AppendEscaped(meant.framed, data);
            meant.read.data.insert(meant.read.data.end(), data.begin(), data.end());
        } else if (kind % 3 == 1) {
            const std::uint8_t verb = static_cast<std::uint8_t>(telnet::Will + kind / 3 % 4);
            const std::uint8_t option = next();
            telnet::AppendCommand(meant.framed, verb, option);
            meant.read.events.push_back({verb, option, {}, meant.read.data.size()});
        } else {
            const std::uint8_t option = next();
            const std::uint8_t command = next();
            const std::span<const std::uint8_t> value = run(kind / 3 % 8);
            telnet::AppendSubnegotiation(meant.framed, option, command, value);
            telnet::Event event{telnet::Sb, option, {command}, meant.read.data.size()};
            event.value.insert(event.value.end(), value.begin(), value.end());
            meant.read.events.push_back(event);
        }
    }
    return meant;
}

void CheckFraming(std::span<const std::uint8_t> bytes, std::minstd_rand& split)
{
    const Meant meant = MeantFrom(bytes);
    const telnet_reference::Reading back = ReadInPieces(meant.framed, split);
    if (back.data != meant.read.data || !SameEvents(back.events, meant.read.events))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1)
        return 0;
    std::minstd_rand split(bytes[0] + 1u);
    const std::span<const std::uint8_t> stream(bytes + 1, size - 1);
    CheckReading(stream, split);
    CheckFraming(stream, split);
    return 0;
}
