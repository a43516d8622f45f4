// A client of the line's own frames, as a socket:// line speaks them: a 4-byte request in,
// the bytes of the reply that came out. The console and lort use the server so, by name.
#include "protocol/commands.h"
#include "protocol/frames.h"
#include "tools/lort/serve/client_session.h"
#include "tools/lort/serve/sessions.h"
#include "words/display_texts.h"

#include <algorithm>
#include <array>
#include <boost/asio/write.hpp>
#include <deque>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace
{

constexpr std::array KnownCommands{CommandCheck, CommandStart, CommandStop, CommandUp, CommandDown};

// What a request asks for, or nothing where it would not reach the line: a wrong checksum or
// an unknown command, which a source would not answer either.
std::optional<Command> RequestedCommand(const std::array<std::uint8_t, 4>& request)
{
    if (Crc8(request.data(), RequestFrame::Checksum) != request[RequestFrame::Checksum])
        return std::nullopt;
    for (const Command command : KnownCommands)
        if (request[RequestFrame::Command] == command)
            return command;
    return std::nullopt;
}

const char* CommandName(Command command)
{
    switch (command) {
    case CommandCheck:
        return "check";
    case CommandStart:
        return "start";
    case CommandStop:
        return "stop";
    case CommandUp:
        return "up";
    case CommandDown:
        return "down";
    }
    return "?";
}

class FramesSession : public StreamSession
{
  public:
    FramesSession(Server& server, tcp::socket socket, std::size_t& clients)
        : StreamSession(server, std::move(socket), clients, "frames")
    {
    }

    void Start()
    {
        // Frames carry commands: a client that may not change the source is not taken at all.
        if (!server.MayControl(peer)) {
            server.Event("refused", std::nullopt, name,
                         std::string("closed: ") +
                             (server.Settings().control ? "outside --allow" : "no --control"));
            Close();
            return;
        }
        server.Track(shared_from_this());
        Read();
    }

  private:
    void Closing() override
    {
        alive.reset(); // a request of this client still waiting is dropped
        StreamSession::Closing();
    }

    bool Take(std::string_view bytes) override
    {
        input.insert(input.end(), bytes.begin(), bytes.end());
        // Requests sent ahead wait in the socket, as on a line, up to a bound.
        if (input.size() > 4096)
            return false;
        Next();
        return true;
    }

    void Next()
    {
        while (IsOpen() && !busy && input.size() >= 4) {
            std::array<std::uint8_t, 4> request;
            std::transform(input.begin(), input.begin() + 4, request.begin(),
                           [](char c) { return static_cast<std::uint8_t>(c); });
            input.erase(input.begin(), input.begin() + 4);
            const std::optional<Command> command = RequestedCommand(request);
            if (!command) {
                server.Event("refused", std::nullopt, name,
                             "a request with a wrong checksum or an unknown command, not sent");
                continue;
            }
            busy = true;
            const bool press = *command != CommandCheck;
            const std::uint8_t address = request[RequestFrame::Address];
            server.Exchange(*command, address, press ? JobPriority::Press : JobPriority::Query,
                            alive,
                            [self = Self<FramesSession>(), press, command = *command,
                             address](const LineOutcome& outcome) {
                                if (press)
                                    self->server.Event("command", address, self->name,
                                                       CommandName(command) + std::string(" at ") +
                                                           std::to_string(address) + ": " +
                                                           OutcomeWord(outcome.result));
                                self->Answer(outcome.reply);
                            });
        }
    }

    void Answer(const std::vector<std::uint8_t>& reply)
    {
        busy = false;
        if (!IsOpen())
            return;
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(reply);
        asio::async_write(
            socket, asio::buffer(*bytes),
            [self = Self<FramesSession>(), bytes](boost::system::error_code error, std::size_t) {
                if (error)
                    self->Close();
                else
                    self->Next();
            });
    }

    bool busy = false;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::deque<char> input;
};

} // namespace

void StartFramesSession(Server& server, tcp::socket socket, std::size_t& clients)
{
    std::make_shared<FramesSession>(server, std::move(socket), clients)->Start();
}
