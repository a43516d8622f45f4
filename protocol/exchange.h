// One request/reply exchange with the source: the work behind every command button.
#pragma once

#include "protocol/commands.h"
#include "protocol/frames.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

enum class LinkState {
    LinkUp,    // the reply passed its test
    LinkLost,  // no reply, a short one, or a damaged one
    LinkAlarm, // a passed reply to start with the alarm bit set
};

struct ExchangeResult {
    LinkState state;
    std::optional<Readings> readings; // only for a passed long reply
    // How many of the reply's bytes came; the observer is shown the reply's whole length.
    std::uint32_t received;
};

// The caller's two looks at the traffic of one exchange.
struct ExchangeObserver {
    std::function<void(std::span<const std::uint8_t> request)> RequestReady;
    std::function<void(std::span<const std::uint8_t> reply)> ReplyReady;
};

// For callers that want the exchange's result alone: it shows neither frame.
inline const ExchangeObserver QuietObserver{[](auto) {}, [](auto) {}};

// The exchange's two buffers, process-wide as the console's design has them. Ten bytes each,
// as that design sized them: room for the longest frame, the eight-byte reply, with two to
// spare that only the clearing at each exchange writes. A byte the read does not deliver is
// therefore 0, which the reply log shows.
extern std::array<std::uint8_t, 10> TxBuffer;
extern std::array<std::uint8_t, 10> RxBuffer;
extern std::uint8_t DeviceAddress;

// Sends `command` to the source whose bus address is `addressText` and tests its reply.
// Raises EConvertError, before anything is sent, when the text is not a whole number.
ExchangeResult RunExchange(Command command, std::string_view addressText,
                           const ExchangeObserver& observer);

// The same exchange without the fixed wait: the reply is read at once, and given up unless
// its first byte comes within `firstByteMs`. For a quick scan of addresses.
ExchangeResult RunQuickExchange(Command command, std::string_view addressText,
                                std::uint32_t firstByteMs, const ExchangeObserver& observer);
