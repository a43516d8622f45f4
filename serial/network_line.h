// A serial line reached over the network, in one of two kinds: through a serial server that
// speaks RFC 2217 (serial/rfc2217_line.h), or through raw TCP to a server that has set the line
// (serial/raw_line.h). Reads and writes keep a local line's time-outs, each lengthened by the
// network's round trip as last measured. A request that the line cannot know to have reached
// the server by the end of its exchange is never sent later: the connection is let go at once,
// with whatever the system still held of it.
#pragma once

#include "platform/network/sockets.h"
#include "serial/line_port.h"
#include "serial/network_failure.h"
#include "serial/network_name.h"
#include "serial/port_loss.h"
#include "serial/round_trips.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

// How long opening a network line may take at most, from the name's look-up to the server's
// last answer.
constexpr std::chrono::milliseconds NetworkOpenBound{2000};

class NetworkLine : public LinePort
{
  public:
    using Clock = std::chrono::steady_clock;
    using Opened = std::variant<std::unique_ptr<NetworkLine>, NetworkOpenError>;
    // Opens a line of the kind the name's scheme says.
    static Opened Open(const NetworkName& name);

    ~NetworkLine() override;
    NetworkLine(const NetworkLine&) = delete;
    NetworkLine& operator=(const NetworkLine&) = delete;

    bool IsOpen() const override { return true; }
    // Discards what has come in, has the server discard what it holds from the line where it
    // can, then writes `count` bytes.
    void PurgeAndWrite(const std::uint8_t* bytes, std::uint32_t count) override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t ReadStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                     std::uint32_t firstByteMs) override;
    // How the line was lost, once it is; nothing goes over it then.
    std::optional<PortLoss> Lost() const override { return loss; }

  protected:
    NetworkLine(sockets::Socket socket, const NetworkName& name);

    // What the kind does between the connection and the first exchange, within the bound.
    virtual std::optional<NetworkOpenError> Start(Clock::time_point deadline) = 0;
    // Appends to `out` what goes to the server for a request of `bytes`.
    virtual void FrameRequest(std::vector<std::uint8_t>& out,
                              std::span<const std::uint8_t> bytes) = 0;
    // Whether the server has had the last request written.
    virtual bool RequestReachedServer() const = 0;
    // Whether the server began with Telnet where the line speaks none: no byte of the source
    // may go to it, as it would take 0xFF for a command.
    virtual bool SpeaksTelnetUnasked() const = 0;
    // Takes what has come from the server: keeps the data in `data`, and what the server is
    // owed in answer in `answers`.
    virtual void Take(std::span<const std::uint8_t> received) = 0;

    // A server that takes the connection and closes it at once has its port in use by another
    // client.
    std::optional<NetworkOpenError> GoneAtOpen() const;
    // Waits until something comes or `until` passes, and takes all that has come.
    void Pump(Clock::time_point until);
    bool Send(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline);

    sockets::Socket socket;
    bool gone = false;
    sockets::Error error;
    bool requestWritten = false;
    std::vector<std::uint8_t> answers; // owed to the server, not yet sent
    std::deque<std::uint8_t> data;     // received, not yet read
    RoundTrips roundTrips;

  private:
    // One connection and its start, within the bound.
    static Opened Connect(const NetworkName& name, Clock::time_point deadline);

    // Reads as Read does, under a total time-out of `totalMs`. Where fewer came, a line that
    // cannot tell by then that the last request reached the server is let go.
    std::uint32_t ReadWithin(std::uint8_t* buffer, std::uint32_t count, std::uint32_t totalMs);
    bool RequestArrived() const;
    // Closes the connection abortively: the system throws away what it still holds to send.
    void LetGo(PortLoss why);
    // The connection ended by the server or the system, after the open.
    void Ended(bool requestSent);
    void Lose(PortLoss why);

    std::string host;
    std::uint16_t port;
    std::optional<sockets::Address> from; // where the connection comes from
    std::optional<PortLoss> loss;
};
