/*
 * Finds the name of a fault kind, or the kind for a name, in one shared table, and rewrites a
 * finished reply as a kind demands. ApplyFault works on its own copy of the reply and keeps no
 * state; the wait before a late reply is set by Responder.
 */
#include "tools/virtual_source/fault_kind.h"

#include "protocol/frames.h"
#include "serial/line.h"

#include <array>
#include <utility>

namespace
{

// A new kind needs a row here: without one, FaultName gives "?" and FaultNamed finds nothing.
constexpr std::array<std::pair<FaultKind, std::string_view>, 7> Names{{
    {FaultKind::None, "none"},
    {FaultKind::Silence, "silence"},
    {FaultKind::BadChecksum, "checksum"},
    {FaultKind::Truncated, "truncate"},
    {FaultKind::Surplus, "surplus"},
    {FaultKind::ForeignAddress, "foreign"},
    {FaultKind::Late, "late"},
}};

// The checksum of the first three is not the fourth, so these cannot pass as a short reply
// on their own.
constexpr std::array<std::uint8_t, 4> SurplusBytes{0xAA, 0x55, 0xAA, 0x55};

std::uint8_t NextAddress(std::uint8_t address)
{
    return address >= HighestAddress ? LowestAddress : static_cast<std::uint8_t>(address + 1);
}

} // namespace

std::string_view FaultName(FaultKind kind)
{
    for (const auto& [named, name] : Names)
        if (named == kind)
            return name;
    return "?";
}

std::optional<FaultKind> FaultNamed(std::string_view name)
{
    for (const auto& [kind, named] : Names)
        if (named == name)
            return kind;
    return std::nullopt;
}

// The reply must not be empty, since most kinds touch its last byte or its address.
Bytes ApplyFault(FaultKind kind, Bytes reply)
{
    switch (kind) {
    case FaultKind::None:
        return reply;
    case FaultKind::Silence:
        return {};
    case FaultKind::BadChecksum:
        // Inverting changes every bit, 0x52 to 0xAD, so the result can never equal the right
        // checksum.
        reply.back() = static_cast<std::uint8_t>(~reply.back());
        return reply;
    case FaultKind::Truncated:
        reply.pop_back();
        return reply;
    case FaultKind::Surplus:
        reply.insert(reply.end(), SurplusBytes.begin(), SurplusBytes.end());
        return reply;
    case FaultKind::ForeignAddress:
        reply[RequestFrame::Address] = NextAddress(reply[RequestFrame::Address]);
        // Computed after the address has changed, because the checksum covers it.
        reply.back() = Crc8(reply.data(), reply.size() - 1);
        return reply;
    case FaultKind::Late:
        return reply;
    }
    return reply;
}
