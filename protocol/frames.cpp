/*
 * Computes and tests the checksum of the line's records and turns a long reply's raw counts into
 * kilovolts and milliamperes. It keeps no state and checks no lengths: the caller provides enough
 * bytes and verifies a reply before decoding it.
 */
#include "protocol/frames.h"

namespace
{

constexpr std::uint8_t Crc8Polynomial = 0x31;
constexpr std::uint8_t Crc8Initial = 0xFF;

constexpr double KilovoltsPerCountHigh = 0.1;
constexpr double KilovoltsPerCountLow = 0.01;
constexpr double MilliamperesPerCountHigh = 0.01;
constexpr double MilliamperesPerCountLow = 0.001;

unsigned LittleEndianCount(const std::uint8_t* bytes)
{
    return bytes[0] + 256u * bytes[1];
}

} // namespace

std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t length)
{
    std::uint8_t crc = Crc8Initial;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ Crc8Polynomial)
                               : static_cast<std::uint8_t>(crc << 1);
    }
    return crc;
}

bool VerifyReply(const std::uint8_t* reply, std::size_t length)
{
    // `length` must be at least 1, or the subtraction wraps around.
    return Crc8(reply, length - 1) == reply[length - 1];
}

Readings DecodeReadings(const std::uint8_t* reply)
{
    const std::uint8_t status = reply[LongReply::Status];
    const double voltageScale =
        (status & StatusByte::VoltageRange) ? KilovoltsPerCountHigh : KilovoltsPerCountLow;
    const double currentScale =
        (status & StatusByte::CurrentRange) ? MilliamperesPerCountHigh : MilliamperesPerCountLow;
    // Each quantity has its own range bit. Voltage bytes 2C 01 are 44 + 256 = 300 counts: 30 kV
    // with the range bit set, 3 kV without.
    return Readings{LittleEndianCount(reply + LongReply::RawVoltage) * voltageScale,
                    LittleEndianCount(reply + LongReply::RawCurrent) * currentScale};
}
