// What the virtual source's suites share: a source with the console's port open on it, and
// the settings and readings they take.
#pragma once

#include "protocol/exchange.h"
#include "serial/port_state.h"
#include "tools/virtual_source/virtual_source.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <vector>

constexpr LinkState Up = LinkState::LinkUp;
constexpr LinkState Lost = LinkState::LinkLost;
constexpr LinkState Alarm = LinkState::LinkAlarm;

inline const Bytes CheckAt80{0x50, 0x6B, 0x00, 0x52};

inline VirtualSourceSettings WithSource(const SourceSettings& source)
{
    VirtualSourceSettings settings;
    settings.source = source;
    return settings;
}

inline VirtualSourceSettings WithFaults(std::vector<FaultQuota> faults, double corruptRate = 0.0)
{
    VirtualSourceSettings settings;
    settings.faults.faults = std::move(faults);
    settings.faults.corruptRate = corruptRate;
    settings.faults.seed = 1;
    return settings;
}

// What the console reads for a reply of `length` bytes when `sent` is on the line: its first
// bytes, zeros standing for any that did not come.
inline Bytes AsRead(Bytes sent, std::size_t length)
{
    sent.resize(length, 0x00);
    return sent;
}

// A virtual source with the console's port open on it, and every reply the console read.
class SourceOnLine : public testing::Test
{
  protected:
    void Begin(const VirtualSourceSettings& settings = {})
    {
        source.emplace(settings, &log);
        source->Start();
        OpenPort(source->PortName());
    }

    ExchangeResult Run(Command command, const char* address = "80")
    {
        const ExchangeObserver observer{[](std::span<const std::uint8_t>) {},
                                        [this](std::span<const std::uint8_t> reply) {
                                            replies.emplace_back(reply.begin(), reply.end());
                                        }};
        return RunExchange(command, address, observer);
    }

    std::ostringstream log;
    std::optional<VirtualSource> source;
    std::vector<Bytes> replies;
};

inline void ExpectReadings(const ExchangeResult& result, std::optional<Readings> expected)
{
    ASSERT_EQ(result.readings.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(result.readings->kilovolts, expected->kilovolts, 1e-9);
        EXPECT_NEAR(result.readings->milliamperes, expected->milliamperes, 1e-9);
    }
}
