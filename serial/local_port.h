// A serial port of this machine, through the serial layer, on the process-wide PortHandle,
// PortTimeouts and BytesTransferred (serial/port_state.h) that the design gives the port.
#pragma once

#include "serial/line_port.h"
#include "serial/open_failure.h"

#include <optional>
#include <string_view>

class LocalPort final : public LinePort
{
  public:
    // Opens the device named into PortHandle, with the line set as serial/line.h has it.
    // Nothing when it opened; else what failed and why, and PortHandle is invalid.
    std::optional<OpenFailure> Open(std::string_view portName);

    bool IsOpen() const override;
    void PurgeAndWrite(const std::uint8_t* bytes, std::uint32_t count) override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t ReadStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                     std::uint32_t firstByteMs) override;
    std::optional<PortLoss> Lost() const override { return loss; }

  private:
    void DeviceFailed(bool requestSent);

    std::optional<PortLoss> loss;
};
