// An RFC 2217 server on loopback that plays what real servers do wrong or differently: one that
// says nothing, closes at once, refuses the port control, never answers for the modem lines,
// or sends what the line held just before it acknowledges a purge. It answers every four-byte
// request with a reply of the test's own, and keeps what it received.
#pragma once

#include "tests/pseudo_terminal.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct ServerPlay {
    enum class Start {
        Negotiates,         // begins Telnet, asks for the port control and answers each setting
        Silent,             // takes the connection and says nothing, as a raw server does
        Closes,             // takes the connection and closes it
        RefusesPortControl, // a Telnet server without RFC 2217
    };
    Start start = Start::Negotiates;
    // How long it takes a connection before it begins, as a server far away or busy does.
    std::chrono::milliseconds openingDelay{0};
    bool answersModemLines = false;
    // Line bytes sent just before each purge's acknowledgement: they left the line before
    // the purge.
    Bytes beforePurgeAnswer;
    Bytes reply; // to every request
    // How long the answers to the first request of all connections wait, its purge's
    // acknowledgement among them.
    std::chrono::milliseconds firstAnswerDelay{0};
};

class ScriptedServer
{
  public:
    explicit ScriptedServer(ServerPlay play);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port); }
    // The line bytes received, as the device behind the server would have them: behind a
    // silent server, every byte the client sent.
    Bytes Received() const;
    // Closes the client's connection, as a server that goes away.
    void HangUp();
    // How many connections it has taken.
    int Connections() const;

  private:
    void Serve(std::stop_token stop);
    void Converse(int connection, std::stop_token stop);

    ServerPlay play;
    int listener = -1;
    std::uint16_t port = 0;
    mutable std::mutex mutex;
    Bytes received;
    bool hangUp = false;
    int connections = 0;
    int requests = 0; // answered, on every connection
    std::jthread worker;
};

// A loopback port whose host takes no more connections and never answers a new one: its
// queue is full, and the system drops what comes. Connecting to it runs into the time-out.
class UnansweringHost
{
  public:
    UnansweringHost();
    ~UnansweringHost();
    UnansweringHost(const UnansweringHost&) = delete;
    UnansweringHost& operator=(const UnansweringHost&) = delete;

    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port); }

  private:
    int listener = -1;
    std::uint16_t port = 0;
    std::vector<int> queued;
};
