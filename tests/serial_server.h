// ser2net, the serial server, serving a device of the test's on loopback: a line behind an
// RFC 2217 server, behind a raw TCP port, or behind Telnet without port control, as a
// console's network port names reach one.
#pragma once

#include "tests/server_process.h"
#include "tests/temporary_folder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How a client reaches the device: each is a connection of its own in ser2net's
// configuration, all on the one device, which only one of them at a time can have open.
enum class Accepter {
    Rfc2217, // Telnet with the COM-PORT-OPTION: rfc2217://
    Raw,     // the line's bytes as they are: socket://
    Telnet,  // Telnet that refuses the COM-PORT-OPTION
};

class Ser2net
{
  public:
    // Starts ser2net on `device` (a pseudo-terminal's console end), each accepter kind given
    // at most once, with a configuration of its own, never the system's, and returns once every
    // accepter listens. Throws std::runtime_error, with what ser2net said, when that takes more
    // than a few seconds.
    Ser2net(const std::string& device, const std::vector<Accepter>& accepters);
    ~Ser2net() = default;
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // The loopback port of an accepter asked for at the start.
    std::uint16_t Port(Accepter accepter) const { return ports.at(accepter); }
    // Ends ser2net, as a server that goes away: its connections are closed.
    void Stop() { server->Stop(); }
    // Starts it again after Stop, on the same ports, as its service restarts a server. Throws
    // std::runtime_error when it does not listen within a few seconds.
    void Restart();

  private:
    bool Start(const std::string& device, const std::vector<Accepter>& accepters);
    // Starts ser2net on the configuration written, and waits until every accepter listens.
    bool Launch();

    TemporaryFolder folder;
    std::map<Accepter, std::uint16_t> ports;
    std::optional<ServerProcess> server;
};
