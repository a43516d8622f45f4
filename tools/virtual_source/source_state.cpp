#include "tools/virtual_source/source_state.h"

#include "protocol/commands.h"
#include "protocol/frames.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double VoltsPerFineCount = 10.0;    // 0.01 kV
constexpr double MicroampsPerFineCount = 1.0; // 0.001 mA
constexpr double CoarseToFine = 10.0;
constexpr double LargestCount = 65535.0;
// Keeps rounding in the limit's last digit from raising an alarm exactly at the limit.
constexpr double LimitTolerance = 1e-6;

struct RangedCount {
    std::uint16_t count;
    bool coarse;
};

// The finer range while its count fits in 16 bits, else the coarser one, saturating.
RangedCount FitCount(double value, double perFineCount)
{
    const double fine = std::round(value / perFineCount);
    if (fine <= LargestCount)
        return {static_cast<std::uint16_t>(fine), false};
    const double coarse = std::round(value / (perFineCount * CoarseToFine));
    return {static_cast<std::uint16_t>(std::min(coarse, LargestCount)), true};
}

void PutLittleEndian(Bytes& reply, std::size_t at, std::uint16_t count)
{
    reply[at] = static_cast<std::uint8_t>(count & 0xFF);
    reply[at + 1] = static_cast<std::uint8_t>(count >> 8);
}

long WholeVolts(double kilovolts)
{
    return std::lround(kilovolts * 1000.0);
}

} // namespace

SourceState::SourceState(const SourceSettings& settings)
    : address(settings.address), stepVolts(WholeVolts(settings.stepKv)),
      maxVolts(WholeVolts(settings.maxKv)), loadMohm(settings.loadMohm),
      maxMicroamperes(settings.maxMa * 1000.0)
{
}

std::optional<Bytes> SourceState::Answer(std::uint8_t command)
{
    switch (command) {
    case CommandCheck:
        return ReadingsReply(command);
    case CommandStart:
        outputOn = !OverLimit();
        return StatusReply(command, outputOn ? 0x00 : StatusByte::Alarm);
    case CommandStop:
        outputOn = false;
        return StatusReply(command, 0x00);
    case CommandUp:
        setPointVolts = std::min(setPointVolts + stepVolts, maxVolts);
        // Raising the set point past the current limit trips the output, as a real source's
        // over-current protection would.
        outputOn = outputOn && !OverLimit();
        return ReadingsReply(command);
    case CommandDown:
        setPointVolts = std::max(setPointVolts - stepVolts, 0L);
        return ReadingsReply(command);
    default:
        return std::nullopt;
    }
}

bool SourceState::OverLimit() const
{
    // Volts through megohms give microamperes.
    return setPointVolts / loadMohm > maxMicroamperes + LimitTolerance;
}

Bytes SourceState::ReadingsReply(std::uint8_t command) const
{
    const double volts = outputOn ? static_cast<double>(setPointVolts) : 0.0;
    const RangedCount voltage = FitCount(volts, VoltsPerFineCount);
    const RangedCount current = FitCount(volts / loadMohm, MicroampsPerFineCount);

    // A reply begins as its request does: the address, then the command.
    Bytes reply(LongReply::Length, 0x00);
    reply[RequestFrame::Address] = address;
    reply[RequestFrame::Command] = command;
    reply[LongReply::Status] =
        static_cast<std::uint8_t>((voltage.coarse ? StatusByte::VoltageRange : 0) |
                                  (current.coarse ? StatusByte::CurrentRange : 0));
    PutLittleEndian(reply, LongReply::RawVoltage, voltage.count);
    PutLittleEndian(reply, LongReply::RawCurrent, current.count);
    reply[LongReply::Checksum] = Crc8(reply.data(), LongReply::Checksum);
    return reply;
}

Bytes SourceState::StatusReply(std::uint8_t command, std::uint8_t status) const
{
    Bytes reply{address, command, status, 0x00};
    reply[ShortReply::Checksum] = Crc8(reply.data(), ShortReply::Checksum);
    return reply;
}
