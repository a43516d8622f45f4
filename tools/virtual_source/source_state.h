// The source's output and set point, and the reply each command draws from them.
#pragma once

#include "serial/line.h"
#include "tools/virtual_source/bytes.h"

#include <cstdint>
#include <optional>

struct SourceSettings {
    std::uint8_t address = DefaultAddress;
    double stepKv = 0.5;
    double maxKv = 30.0;
    double loadMohm = 10.0;
    double maxMa = 2.5;
};

class SourceState
{
  public:
    explicit SourceState(const SourceSettings& settings);

    // Carries out `command` and returns the reply; nothing for a command the source does not
    // know. The reply's address is always the source's own.
    std::optional<Bytes> Answer(std::uint8_t command);

  private:
    bool OverLimit() const;
    Bytes ReadingsReply(std::uint8_t command) const;
    Bytes StatusReply(std::uint8_t command, std::uint8_t status) const;

    std::uint8_t address;
    // Whole volts, so that steps add up and clamp exactly.
    long stepVolts;
    long maxVolts;
    double loadMohm;
    double maxMicroamperes;
    long setPointVolts = 0;
    bool outputOn = false;
};
