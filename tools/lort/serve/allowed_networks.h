// The networks whose clients may change the source: "10.0.0.0/24", "::1/128", or an address
// alone for itself. An IPv4 client on an IPv6 listener, as ::ffff:a.b.c.d, is its IPv4 address.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <vector>

struct AllowedNetwork {
    boost::asio::ip::address base;
    unsigned prefixBits;
};

// Nothing for a text that is no network.
std::optional<AllowedNetwork> ParseAllowedNetwork(const std::string& text);

// 127.0.0.1/32 and ::1/128: the machine itself, and only by its loopback.
std::vector<AllowedNetwork> LoopbackOnly();

bool IsAllowed(const std::vector<AllowedNetwork>& networks, const boost::asio::ip::address& peer);
