// The source's log: one line for each request and reply, stamped with the wall-clock time,
// bytes in the console's own form ("0x50 0x6B 0x0 0x52") so the two logs can be laid side
// by side.
#pragma once

#include "tools/virtual_source/responder.h"

#include <ostream>
#include <span>
#include <string>
#include <string_view>

std::string HexBytes(std::span<const std::uint8_t> bytes);

std::string DescribeRequest(const HandledRequest& handled);
// What went on the line for a request addressed here, with the fault and corruption marked.
std::string DescribeReply(const HandledRequest& handled);
std::string DescribeDropped(std::span<const std::uint8_t> dropped);

// Writes "HH:MM:SS.mmm text" and flushes, so that the line is seen as it happens.
void WriteLogLine(std::ostream& out, std::string_view text);
