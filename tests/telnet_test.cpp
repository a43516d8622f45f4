#include "serial/telnet.h"
#include "serial/telnet_options.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

// What the reader makes of a stream, fed in reads that end at `splits`.
struct Parted {
    Bytes data;
    std::vector<Event> events;
};

Parted ReadInPieces(const Bytes& stream, std::size_t pieceSize)
{
    Reader reader;
    Parted parted;
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
        const std::size_t size = std::min(pieceSize, stream.size() - at);
        reader.Take(std::span<const std::uint8_t>(stream.data() + at, size), parted.data,
                    parted.events);
    }
    return parted;
}

// A server's answer to a baud rate, its purge acknowledgement, data with 0xFF in it between
// them, and its negotiation: whatever reads it comes in, the reader gives the same.
TEST(TelnetReader, PartsDataFromCommandsWhereverReadsSplitThem)
{
    const Bytes stream{Iac,  Will, Binary,              // negotiation
                       0x50, Iac,  Iac,           0x01, // data 50 FF 01
                       Iac,  Sb,   ComPortOption, 101,  0,   0,   0x25, 0x80, Iac, Se, // baud 9600
                       Iac,  241,                                                      // NOP
                       0x02,                                                           // data
                       Iac,  Sb,   ComPortOption, 112,  Iac, Iac, Iac,  Se, // value FF escaped
                       Iac,  Dont, ComPortOption};
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        const Parted parted = ReadInPieces(stream, piece);
        SCOPED_TRACE(piece);
        EXPECT_EQ(parted.data, (Bytes{0x50, 0xFF, 0x01, 0x02}));
        ASSERT_EQ(parted.events.size(), 4u);
        EXPECT_EQ(parted.events[0].verb, Will);
        EXPECT_EQ(parted.events[0].option, Binary);
        EXPECT_EQ(parted.events[0].at, 0u);
        EXPECT_EQ(parted.events[1].verb, Sb);
        EXPECT_EQ(parted.events[1].value, (Bytes{101, 0, 0, 0x25, 0x80}));
        EXPECT_EQ(parted.events[1].at, 3u);
        EXPECT_EQ(parted.events[2].value, (Bytes{112, 0xFF}));
        EXPECT_EQ(parted.events[2].at, 4u);
        EXPECT_EQ(parted.events[3].verb, Dont);
        EXPECT_EQ(parted.events[3].option, ComPortOption);
    }
}

TEST(TelnetWriter, DoublesEvery0xFFOfDataAndOfValues)
{
    Bytes out;
    AppendEscaped(out, Bytes{0xFF, 0x50, 0xFF});
    AppendSubnegotiation(out, ComPortOption, 1, Bytes{0x00, 0xFF});
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0x50, 0xFF, 0xFF, Iac, Sb, ComPortOption, 1, 0x00, 0xFF, 0xFF,
                          Iac, Se}));
    // What the writer escapes, the reader gives back.
    const Parted parted = ReadInPieces(out, 1);
    EXPECT_EQ(parted.data, (Bytes{0xFF, 0x50, 0xFF}));
    ASSERT_EQ(parted.events.size(), 1u);
    EXPECT_EQ(parted.events[0].value, (Bytes{1, 0x00, 0xFF}));
}

struct Negotiation {
    std::uint8_t verb;
    std::uint8_t option;
    Bytes answer;
};

class ClientNegotiation : public testing::TestWithParam<Negotiation>
{
};

// After the client's own requests, what it answers to each of the server's.
TEST_P(ClientNegotiation, AnswersAsABinaryLinesClient)
{
    ClientOptions options;
    Bytes out;
    options.Begin(out);
    out.clear();
    options.Answer(Event{GetParam().verb, GetParam().option, {}, 0}, out);
    EXPECT_EQ(out, GetParam().answer);
    // The same request again is answered only where it must be: never an acknowledgement
    // of an acknowledgement.
    out.clear();
    options.Answer(Event{GetParam().verb, GetParam().option, {}, 0}, out);
    if (GetParam().answer.empty() || GetParam().answer[1] == Will || GetParam().answer[1] == Do) {
        EXPECT_EQ(out, Bytes{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ClientNegotiation,
    testing::Values(Negotiation{Do, ComPortOption, {}},         // acknowledges the client's WILL
                    Negotiation{Will, Binary, {}},              // acknowledges the client's DO
                    Negotiation{Do, SuppressGoAhead, {}},       //
                    Negotiation{Will, Echo, {Iac, Dont, Echo}}, // an echo would be a reply
                    Negotiation{Do, Echo, {Iac, Wont, Echo}},   //
                    Negotiation{Will, ComPortOption, {Iac, Do, ComPortOption}},
                    Negotiation{Do, 24, {Iac, Wont, 24}}, // terminal type
                    Negotiation{Will, 5, {Iac, Dont, 5}}, // status
                    Negotiation{Wont, Echo, {}},          // already off
                    Negotiation{Wont, Binary, {}}));      // refuses what was asked

TEST(ClientNegotiation, TellsThePortControlAcceptedOrRefused)
{
    ClientOptions accepting;
    Bytes out;
    accepting.Begin(out);
    EXPECT_FALSE(accepting.PortControlAccepted());
    accepting.Answer(Event{Do, ComPortOption, {}, 0}, out);
    EXPECT_TRUE(accepting.PortControlAccepted());
    EXPECT_FALSE(accepting.PortControlRefused());

    ClientOptions refusing;
    refusing.Begin(out);
    refusing.Answer(Event{Dont, ComPortOption, {}, 0}, out);
    EXPECT_FALSE(refusing.PortControlAccepted());
    EXPECT_TRUE(refusing.PortControlRefused());
}

} // namespace
