// Why a port did not open, as facts: the device tried, the reason, and the system's own error.
// The channel has no words for the operator: words/refusal_reasons.h gives these theirs, for
// the console's box and for lort alike.
#pragma once

#include "platform/serial/device_access.h"
#include "serial/network_failure.h"

#include <cstdint>
#include <string>
#include <string_view>

struct OpenFailure {
    enum Reason {
        NoSuchDevice,
        HeldByAnother,  // another program has the port
        NotASerialPort, // the name reaches a file, a folder, the null device, a pipe, a volume
        SystemConsole,
        UserTerminal,
        VirtualConsole,
        InvalidName,  // the text can name no device and no server
        AccessDenied, // the system refused the device to its user: `access` says what it knows
        SystemError,  // an error of the system's that is none of these, in `systemError`
        ServerFailed, // a network line did not open: `network` says why
    };
    Reason reason;
    // The device tried, as the system names it ("/dev/ttyUSB0", "\\.\COM12"), or the server as
    // the operator gave it ("rfc2217://10.0.0.10:4001"); empty where the text names neither.
    std::string device{};
    // The serial layer's error (a DWORD, here in a type that needs no <windows.h>) of the
    // failed open of a device.
    std::uint32_t systemError = 0;
    AccessFacts access{};
    NetworkOpenError network{};
};

// What failed in the open of the device that `portName` names, `error` being the serial layer's
// error of that open. A device refused to its user is asked at once what stands in the way.
OpenFailure DeviceOpenFailure(std::string_view portName, std::uint32_t error);

// A network line that did not open, on the server that `portName` names.
OpenFailure ServerOpenFailure(std::string_view portName, const NetworkOpenError& error);

// A text with a network scheme that names no server whole.
OpenFailure InvalidNetworkName();
