// The ways a reply can be spoiled on its way to the console, and what each does to it.
#pragma once

#include "protocol/frames.h"
#include "serial/port.h"
#include "tools/virtual_source/bytes.h"

#include <chrono>
#include <optional>
#include <string_view>

enum class FaultKind {
    None,           // the reply as it is: what comes before a fault placed later
    Silence,        // no reply at all
    BadChecksum,    // the last byte wrong
    Truncated,      // the last byte left out
    Surplus,        // four bytes of noise after the reply
    ForeignAddress, // the next address up, with a right checksum
    Late,           // the reply sent LateReplyDelay after the request
};

// Well past the console's wait and its longest read, so that the reply lands after the read
// is over even on a busy machine.
constexpr std::chrono::milliseconds LateReplyDelay{ReplyWaitMs + SilentReadMs(LongReply::Length) +
                                                   280};

// The names used on the command line and in the log: none, silence, checksum, truncate,
// surplus, foreign, late.
std::string_view FaultName(FaultKind kind);
std::optional<FaultKind> FaultNamed(std::string_view name);

// The bytes that go on the line in place of `reply`. A late reply goes out unchanged.
Bytes ApplyFault(FaultKind kind, Bytes reply);
