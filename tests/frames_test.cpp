/*
 * Pins down Crc8, VerifyReply and DecodeReadings with fixed byte vectors. Two parameterised suites
 * run one body over a table of cases each, while the plain tests share two valid replies, 8 and 4
 * bytes long, whose last byte is the checksum of those before it.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

struct ChecksumCase {
    const char* name;
    Bytes bytes;
    std::uint8_t crc;
};

class Crc8Vectors : public testing::TestWithParam<ChecksumCase>
{
};

TEST_P(Crc8Vectors, MatchesCatalogue)
{
    const ChecksumCase& c = GetParam();
    EXPECT_EQ(Crc8(c.bytes.data(), c.bytes.size()), c.crc);
}

// The empty case shows the starting value, 0xFF, coming back untouched. Three and seven zeros are
// what the checksum covers in all-zero replies of 4 and 8 bytes.
INSTANTIATE_TEST_SUITE_P(Frames, Crc8Vectors,
                         testing::Values(ChecksumCase{"Empty", {}, 0xFF},
                                         ChecksumCase{"CatalogueCheck",
                                                      {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
                                                      0xF7},
                                         ChecksumCase{"ThreeZeros", {0, 0, 0}, 0x4B},
                                         ChecksumCase{"SevenZeros", {0, 0, 0, 0, 0, 0, 0}, 0x60},
                                         ChecksumCase{"LinkCheckAt80", {0x50, 0x6B, 0x00}, 0x52},
                                         ChecksumCase{"LinkCheckAt1", {0x01, 0x6B, 0x00}, 0x42},
                                         ChecksumCase{"LinkCheckAt247", {0xF7, 0x6B, 0x00}, 0x1D}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes 3 to 6 hold two counts, low byte first: 0xD2, 0x04 is 1234 and 0x2E, 0x16 is 5678.
const Bytes ValidLongReply{0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x8C};
const Bytes ValidShortReply{0x50, 0x64, 0x80, 0xB1};

TEST(Frames, WholeRecordChecksToZeroEvenWithZerosAfterIt)
{
    for (const Bytes& record : {ValidLongReply, ValidShortReply}) {
        Bytes padded = record;
        EXPECT_EQ(Crc8(padded.data(), padded.size()), 0x00);
        // Once the checksum has reached zero, further zero bytes leave it there, so a zero total
        // can't show where a record ends.
        padded.resize(10, 0x00);
        EXPECT_EQ(Crc8(padded.data(), padded.size()), 0x00);
    }
}

TEST(Frames, AllZeroRepliesNeverPass)
{
    // Zeros would need a zero checksum to pass, but the sums of the bytes before the last are 0x4B
    // and 0x60.
    const Bytes zeros(8, 0x00);
    EXPECT_FALSE(VerifyReply(zeros.data(), 4));
    EXPECT_FALSE(VerifyReply(zeros.data(), 8));
}

TEST(Frames, ValidRepliesPassWhateverTheirHeader)
{
    EXPECT_TRUE(VerifyReply(ValidLongReply.data(), 8));
    EXPECT_TRUE(VerifyReply(ValidShortReply.data(), 4));
    const Bytes otherSource{0x11, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x3B};
    EXPECT_TRUE(VerifyReply(otherSource.data(), 8));
}

TEST(Frames, EverySingleBitErrorFails)
{
    for (Bytes reply : {ValidLongReply, ValidShortReply}) {
        for (std::size_t bit = 0; bit < reply.size() * 8; ++bit) {
            reply[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            EXPECT_FALSE(VerifyReply(reply.data(), reply.size())) << "bit " << bit;
            // The second XOR restores the bit, so each pass has exactly one wrong. Bit 10, for
            // example, is bit 2 of byte 1.
            reply[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
    }
}

struct DecodeCase {
    const char* name;
    std::uint8_t status;
    Bytes counts; // bytes 3 to 6
    double kilovolts;
    double milliamperes;
};

class DecodeVectors : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeVectors, ScalesEachCountByItsRangeBit)
{
    const DecodeCase& c = GetParam();
    Bytes reply{0x50, 0x6B, c.status};
    reply.insert(reply.end(), c.counts.begin(), c.counts.end());
    reply.push_back(Crc8(reply.data(), reply.size()));
    const Readings readings = DecodeReadings(reply.data());
    EXPECT_DOUBLE_EQ(readings.kilovolts, c.kilovolts);
    EXPECT_DOUBLE_EQ(readings.milliamperes, c.milliamperes);
}

// Status bit 0x80 picks the voltage range and 0x08 the current range, each on its own. 0x2C, 0x01
// is 300: 30.0 kV in the high range, 3.0 in the low. 0xF4, 0x01 is 500: 5.0 mA or 0.5. In 0x7F
// only the current's bit counts.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeVectors,
    testing::Values(DecodeCase{"BothHigh", 0x88, {0x2C, 0x01, 0xF4, 0x01}, 30.0, 5.0},
                    DecodeCase{"VoltageHigh", 0x80, {0x2C, 0x01, 0xF4, 0x01}, 30.0, 0.5},
                    DecodeCase{"CurrentHigh", 0x08, {0x2C, 0x01, 0xF4, 0x01}, 3.0, 5.0},
                    DecodeCase{"OtherBitsIgnored", 0x7F, {0x2C, 0x01, 0xF4, 0x01}, 3.0, 5.0},
                    DecodeCase{"LowRangeTop", 0x00, {0xFF, 0xFF, 0xFF, 0xFF}, 655.35, 65.535},
                    DecodeCase{"HighRangeTop", 0x88, {0xFF, 0xFF, 0xFF, 0xFF}, 6553.5, 655.35},
                    DecodeCase{"Zero", 0x88, {0x00, 0x00, 0x00, 0x00}, 0.0, 0.0},
                    DecodeCase{"HighBytesUnsigned", 0x00, {0xD2, 0x04, 0x2E, 0x16}, 12.34, 5.678}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
