// The IPv4 loopback address at a port, 0 for one of the system's choice: where the network
// tests' servers, relays and clients listen and connect, never anywhere else.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

inline sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}
