// A TCP connection to a serial server, made within a bound: neither a resolver nor a host that
// does not answer holds the caller longer than that.
#pragma once

#include "platform/network/sockets.h"
#include "serial/network_name.h"

#include <chrono>
#include <cstdint>
#include <string>

struct Connection {
    sockets::Socket socket = sockets::NoSocket;
    sockets::Error error;
    bool timedOut = false;       // the bound ran out before the host answered
    std::uint32_t connectMs = 0; // how long the connection took: a first round trip
};

// Looks the server's host up, where it is a name, and connects to its first address that takes
// the connection, all before `deadline`; from `from` where it is given and can be had.
Connection ConnectBefore(const NetworkName& server, std::chrono::steady_clock::time_point deadline,
                         const sockets::Address* from);
