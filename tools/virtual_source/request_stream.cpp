/*
 * Collects bytes in whatever pieces they arrive and takes requests off the front. One Append may
 * complete several requests, so Next is called until it gives nothing.
 */
#include "tools/virtual_source/request_stream.h"

#include <algorithm>
#include <utility>

void RequestStream::Append(std::span<const std::uint8_t> bytes)
{
    pending.insert(pending.end(), bytes.begin(), bytes.end());
}

std::optional<Request> RequestStream::Next()
{
    while (pending.size() >= RequestFrame::Length) {
        if (Crc8(pending.data(), RequestFrame::Checksum) == pending[RequestFrame::Checksum]) {
            Request request;
            std::copy_n(pending.begin(), RequestFrame::Length, request.begin());
            pending.erase(pending.begin(), pending.begin() + RequestFrame::Length);
            return request;
        }
        // Only one byte goes, as a request may begin at the next.
        dropped.push_back(pending.front());
        pending.erase(pending.begin());
    }
    // Up to three bytes stay pending here.
    return std::nullopt;
}

Bytes RequestStream::TakeDropped()
{
    return std::exchange(dropped, {});
}
