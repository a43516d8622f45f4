// pyserial's RFC 2217 server (tests/rfc2217_server.py) serving a device of the test's on
// loopback: a second server besides ser2net, which answers DTR and RTS where ser2net stays
// silent and holds the device from its start rather than from a client's connect.
#pragma once

#include "tests/server_process.h"

#include <cstdint>
#include <string>

class PyserialServer
{
  public:
    // Starts the server on `device` and returns once it listens. Throws std::runtime_error
    // when it does not say so within a few seconds.
    explicit PyserialServer(const std::string& device);

    std::uint16_t Port() const { return port; }
    // Ends the server, as one that goes away: its client's connection is closed. Its exit
    // status, 0 for an orderly end.
    int Stop() { return server.Stop(); }

  private:
    ServerProcess server;
    std::uint16_t port = 0;
};
