// Cuts the console's byte stream into requests. A request has no delimiter, so a window of
// four bytes slides along the stream until its checksum holds; the bytes it slid past are
// dropped, which is how the source finds its footing again after noise or a cut request.
#pragma once

#include "protocol/frames.h"
#include "tools/virtual_source/bytes.h"

#include <array>
#include <optional>
#include <span>

using Request = std::array<std::uint8_t, RequestFrame::Length>;

class RequestStream
{
  public:
    void Append(std::span<const std::uint8_t> bytes);

    // The next request whose checksum holds, or nothing until more bytes come.
    std::optional<Request> Next();

    // The bytes dropped since the last call, for the log.
    Bytes TakeDropped();

  private:
    Bytes pending;
    Bytes dropped;
};
