// The addresses of a resolver's answer, as both systems' getaddrinfo give it: the same record
// under the same names, from <netdb.h> on POSIX and <ws2tcpip.h> on Windows.
#pragma once

#include "platform/network/sockets.h"

#include <cstring>

namespace sockets
{

// Each address that fits an Address, in the resolver's order of preference.
template <typename AddressInfo> std::vector<Address> AddressesIn(const AddressInfo* found)
{
    std::vector<Address> addresses;
    for (const AddressInfo* each = found; each != nullptr; each = each->ai_next) {
        Address address;
        if (each->ai_addrlen > address.bytes.size())
            continue;
        std::memcpy(address.bytes.data(), each->ai_addr, each->ai_addrlen);
        address.length = each->ai_addrlen;
        addresses.push_back(address);
    }
    return addresses;
}

} // namespace sockets
