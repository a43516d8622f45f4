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

// What a host is: a name for the resolver to look up, or an address, which is never looked up.
enum class HostKind {
    Name,
    Ipv4,
    Ipv6,
};

struct NetworkName {
    NetworkScheme scheme;
    std::string host; // a name or an address, an IPv6 address without its brackets
    std::uint16_t port;
    HostKind kind = HostKind::Name;

    bool operator==(const NetworkName&) const = default;
};

// Whether the name begins with a network scheme: it is then a network name or none at all,
// never a device.
bool IsNetworkName(std::string_view portName);

// The server a network name names. Nothing for a name that is not one whole: HOST a host
// name, an IPv4 address as four decimal numbers 0 to 255 without leading zeros, or an IPv6
// address in brackets; PORT 1 to 65535, nothing after it. A host of numbers in any other form
// (127.000.000.010, 0x7f.1, 2130706433) is none: a resolver would read it as an address that
// is not the one it shows.
std::optional<NetworkName> ParseNetworkName(std::string_view portName);
