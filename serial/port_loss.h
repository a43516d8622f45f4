// How a port that opened was lost: what went, and whether the exchange that found it had
// asked the source anything. A lost port stays lost until the next OpenPort; nothing opens it
// again by itself.
#pragma once

struct PortLoss {
    enum Cause {
        DeviceGone,   // the device went away: unplugged, or its other end closed
        ServerClosed, // the serial server closed the connection
        // The network stopped answering, and the line let the connection go at once, so that
        // a request the server may not have had is thrown away, never carried out later.
        NoAnswer,
        SpeaksTelnet, // a socket:// server began with Telnet: it wants rfc2217://
    };
    Cause cause;
    // Whether the exchange that found the port gone had written its request first.
    bool requestSent;

    bool operator==(const PortLoss&) const = default;
};
