// The records on the line between the console and the high-voltage source, the checksum
// that closes each of them, and the decoding of the readings in a long reply. A record has
// no delimiter: its length alone, fixed by the command sent, tells where it ends.
#pragma once

#include <cstddef>
#include <cstdint>

// Console to source, 4 bytes.
namespace RequestFrame
{
constexpr std::size_t Address = 0;
constexpr std::size_t Command = 1;
constexpr std::size_t Argument = 2;
constexpr std::size_t Checksum = 3;
constexpr std::size_t Length = 4;
} // namespace RequestFrame

// Source to console, the reply to start and stop. Bytes 0 and 1 are not examined.
namespace ShortReply
{
constexpr std::size_t Status = 2;
constexpr std::size_t Checksum = 3;
constexpr std::size_t Length = 4;
} // namespace ShortReply

// Source to console, the reply to the link check, up and down. Counts are little-endian.
namespace LongReply
{
constexpr std::size_t Status = 2;
constexpr std::size_t RawVoltage = 3;
constexpr std::size_t RawCurrent = 5;
constexpr std::size_t Checksum = 7;
constexpr std::size_t Length = 8;
} // namespace LongReply

// The only examined bits of the status byte; bit 7 means a range in a long reply and the
// alarm in the reply to start.
namespace StatusByte
{
constexpr std::uint8_t VoltageRange = 0x80;
constexpr std::uint8_t Alarm = 0x80;
constexpr std::uint8_t CurrentRange = 0x08;
} // namespace StatusByte

struct Readings {
    double kilovolts;
    double milliamperes;
};

// CRC-8/NRSC-5: polynomial 0x31, initial value 0xFF, no reflection, no final XOR.
std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t length);

// True when the last of the first `length` bytes is the checksum of the ones before it.
bool VerifyReply(const std::uint8_t* reply, std::size_t length);

// The readings of an 8-byte long reply that has passed VerifyReply.
Readings DecodeReadings(const std::uint8_t* reply);
