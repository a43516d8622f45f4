// Port names that reach a serial line over the network: "rfc2217://HOST:PORT", a line behind
// a serial server that speaks RFC 2217, and "socket://HOST:PORT", raw TCP to a server that has
// set the line itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class NetworkScheme {
    Rfc2217,
    Socket,
};

struct NetworkName {
    NetworkScheme scheme;
    std::string host; // a name or an address, an IPv6 address without its brackets
    std::uint16_t port;

    bool operator==(const NetworkName&) const = default;
};

// Whether the name begins with a network scheme: it is then a network name or none at all,
// never a device.
bool IsNetworkName(std::string_view portName);

// The server a network name names. Nothing for a name that is not one whole: HOST a host
// name, an IPv4 address or an IPv6 address in brackets, PORT 1 to 65535, nothing after it.
std::optional<NetworkName> ParseNetworkName(std::string_view portName);
