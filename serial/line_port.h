// An open line to the source, of whichever kind its name picked: a local serial port, or a line
// on a serial server. Every exchange is its write, the reply wait (ReplyWait, the same pause on
// every kind) and its read; serial/port.h makes them on the console's one current line.
#pragma once

#include "serial/port_loss.h"

#include <cstdint>
#include <optional>

class LinePort
{
  public:
    virtual ~LinePort() = default;

    // Whether the line opened. One that did not answers every write and read with nothing.
    virtual bool IsOpen() const = 0;
    // Discards the bytes waiting in the line's input, then writes `count` bytes.
    virtual void PurgeAndWrite(const std::uint8_t* bytes, std::uint32_t count) = 0;
    // Reads up to `count` bytes into `buffer` from index 0 until they are in or the line's
    // time-outs end the read. Returns the count read.
    virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) = 0;
    // Reads as Read does, but gives up unless the first byte comes within `firstByteMs`.
    virtual std::uint32_t ReadStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                             std::uint32_t firstByteMs) = 0;
    // How the line was lost since it opened, once a write or read has found it gone.
    virtual std::optional<PortLoss> Lost() const = 0;
};
