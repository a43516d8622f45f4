// A serial line reached over the network: through a serial server that speaks RFC 2217, which
// is asked to set the line as the port channel sets a local one, or through raw TCP to a
// server that has set it. Reads and writes keep a local line's time-outs, each lengthened by
// the network's round trip as last measured. A request that the line cannot know to have
// reached the server by the end of its exchange is never sent later: the connection is let
// go at once, with whatever the system still held of it.
#pragma once

#include "platform/network/sockets.h"
#include "serial/line_port.h"
#include "serial/network_failure.h"
#include "serial/network_name.h"
#include "serial/port_loss.h"
#include "serial/round_trips.h"
#include "serial/telnet.h"
#include "serial/telnet_options.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <variant>
#include <vector>

// How long opening a network line may take at most, from the name's look-up to the server's
// last answer.
constexpr std::chrono::milliseconds NetworkOpenBound{2000};

class NetworkLine final : public LinePort
{
  public:
    using Clock = std::chrono::steady_clock;
    using Opened = std::variant<std::unique_ptr<NetworkLine>, NetworkOpenError>;
    static Opened Open(const NetworkName& name);

    ~NetworkLine() override;
    NetworkLine(const NetworkLine&) = delete;
    NetworkLine& operator=(const NetworkLine&) = delete;

    bool IsOpen() const override { return true; }
    // Discards what has come in, has the server discard what it holds from the line, then
    // writes `count` bytes.
    void PurgeAndWrite(const std::uint8_t* bytes, std::uint32_t count) override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t ReadStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                     std::uint32_t firstByteMs) override;
    // How the line was lost, once it is; nothing goes over it then.
    std::optional<PortLoss> Lost() const override { return loss; }

  private:
    NetworkLine(sockets::Socket socket, const NetworkName& name);
    // One connection and its start, within the bound.
    static Opened Connect(const NetworkName& name, Clock::time_point deadline);

    // Reads up to `count` bytes until they are in, or until the local line's time-outs, its
    // gap between bytes and its total `totalMs`, each lengthened by the round trip, have
    // passed. Returns the count read. Where fewer came, a line that cannot tell by then that
    // the last request reached the server is let go.
    std::uint32_t ReadWithin(std::uint8_t* buffer, std::uint32_t count, std::uint32_t totalMs);

    std::optional<NetworkOpenError> AwaitTelnet(Clock::time_point deadline);
    std::optional<NetworkOpenError> SetLine(Clock::time_point deadline);
    std::optional<NetworkOpenError> AwaitEarlyClose(Clock::time_point deadline);
    std::optional<NetworkOpenError> GoneAtOpen() const;
    // Whether the server has had the last request: behind RFC 2217 it has answered the purge
    // that went just before it; on a raw line the system has its acknowledgement of every byte.
    bool RequestArrived() const;
    bool BeginsWithTelnet() const;
    // Closes the connection abortively: the system throws away what it still holds to send.
    void LetGo(PortLoss why);
    // The connection ended by the server or the system, after the open.
    void Ended(bool requestSent);
    void Lose(PortLoss why);
    // Waits until something comes or `until` passes, and takes all that has come: answers
    // the server's Telnet, keeps the data.
    void Pump(Clock::time_point until);
    void Take(std::span<const std::uint8_t> received);
    void TakeAnswer(const telnet::Event& event);
    bool Send(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline);

    sockets::Socket socket;
    bool telnet;
    std::string host;
    std::uint16_t port;
    std::optional<sockets::Address> from; // where the connection comes from
    bool gone = false;
    sockets::Error error;
    std::optional<PortLoss> loss;
    // What came first from the server: Telnet, or data, which no RFC 2217 server begins with.
    enum class Heard { Nothing, Telnet, Data } heard = Heard::Nothing;
    std::vector<std::uint8_t> firstBytes; // of a raw line, the first two it received
    bool requestWritten = false;
    telnet::Reader reader;
    telnet::ClientOptions options;
    std::vector<std::uint8_t> replies; // Telnet answers not yet sent
    std::deque<std::uint8_t> data;     // received, not yet read
    // Port-control commands sent and not yet acknowledged, by the code of their answer.
    std::multiset<std::uint8_t> awaited;
    // When the purge that the server has not acknowledged yet was sent: whatever comes before
    // its acknowledgement left the line before the purge, and is dropped. A press's purge is
    // answered within the press, or the line is let go, so there is one at most.
    std::optional<Clock::time_point> purge;
    RoundTrips roundTrips;
};
