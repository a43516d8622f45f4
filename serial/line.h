// The source's serial line and its bus, named once for all that must agree with them: the port
// channel sets the line, a network line asks its server for the same, the window, lort and the
// virtual source offer and take the bus's addresses.
#pragma once

#include <cstdint>

// 9600 baud, 8 data bits, no parity, one stop bit, no flow control, DTR and RTS held off.
constexpr std::uint32_t LineBaudRate = 9600;
constexpr std::uint8_t LineDataBits = 8;

// Every read and write time-out, among them the longest gap between two bytes of a reply.
constexpr std::uint32_t LineTimeoutMs = 30;
// The pause between the request going out and the reply being read.
constexpr std::uint32_t ReplyWaitMs = 50;
// How long a read of `count` bytes waits for a source that stays silent: its total time-out,
// 150 ms for a short reply and 270 ms for a long one.
constexpr std::uint32_t SilentReadMs(std::uint32_t count)
{
    return LineTimeoutMs * count + LineTimeoutMs;
}

// The bus addresses a source may have, and the one a source has unless set otherwise.
constexpr int LowestAddress = 1;
constexpr int HighestAddress = 247;
constexpr int DefaultAddress = 80;
