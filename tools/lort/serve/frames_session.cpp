// A client of the line's own frames, as a socket:// line speaks them: a 4-byte request in,
// the bytes of the reply that came out. The console and lort use the server so, by name.
#include "protocol/commands.h"
#include "protocol/frames.h"
#include "tools/lort/serve/sessions.h"
#include "words/display_texts.h"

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

class FramesSession : public ClientSession, public std::enable_shared_from_this<FramesSession>
{
  public:
    FramesSession(Server& server, tcp::socket socket, std::size_t& clients)
        : server(server), socket(std::move(socket)), clients(clients)
    {
        ++clients;
        boost::system::error_code ignored;
        const tcp::endpoint endpoint = this->socket.remote_endpoint(ignored);
        peer = endpoint.address();
        name = "frames " + peer.to_string() + ":" + std::to_string(endpoint.port());
    }

    void Start()
    {
        // Frames carry commands: a client that may not change the source is not taken at all.
        if (!server.MayControl(peer)) {
            server.Log(name + ": closed: " +
                       (server.Settings().control ? "outside --allow" : "no --control"));
            Close();
            return;
        }
        server.Track(shared_from_this());
        Read();
    }

    void Close() override
    {
        if (!open)
            return;
        open = false;
        alive.reset(); // a request of this client still waiting is dropped
        boost::system::error_code ignored;
        socket.close(ignored);
        --clients;
        server.Forget(this);
    }

  private:
    void Read()
    {
        socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](
                                                        boost::system::error_code error,
                                                        std::size_t count) {
            if (error) {
                self->Close();
                return;
            }
            self->input.insert(self->input.end(), self->chunk.begin(), self->chunk.begin() + count);
            // Requests sent ahead wait in the socket, as on a line.
            if (self->input.size() > 4096) {
                self->Close();
                return;
            }
            self->Next();
            self->Read();
        });
    }

    void Next()
    {
        while (open && !busy && input.size() >= 4) {
            std::array<std::uint8_t, 4> request;
            std::copy(input.begin(), input.begin() + 4, request.begin());
            input.erase(input.begin(), input.begin() + 4);
            const std::optional<Command> command = RequestedCommand(request);
            if (!command) {
                server.Log(name + ": a request with a wrong checksum or an unknown command, "
                                  "not sent");
                continue;
            }
            busy = true;
            const bool press = *command != CommandCheck;
            const std::uint8_t address = request[RequestFrame::Address];
            server.Exchange(
                *command, address, press ? JobPriority::Press : JobPriority::Query, alive,
                [self = shared_from_this(), press, command = *command,
                 address](const LineOutcome& outcome) {
                    if (press)
                        self->server.Log(self->name + ": " + CommandName(command) + " at " +
                                         std::to_string(address) + ": " +
                                         (outcome.result ? StatusWord(outcome.result->state)
                                                         : std::string("нет линии")));
                    self->Answer(outcome.reply);
                });
        }
    }

    void Answer(const std::vector<std::uint8_t>& reply)
    {
        busy = false;
        if (!open)
            return;
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(reply);
        asio::async_write(
            socket, asio::buffer(*bytes),
            [self = shared_from_this(), bytes](boost::system::error_code error, std::size_t) {
                if (error)
                    self->Close();
                else
                    self->Next();
            });
    }

    Server& server;
    tcp::socket socket;
    std::size_t& clients;
    asio::ip::address peer;
    std::string name;
    bool open = true;
    bool busy = false;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::array<std::uint8_t, 512> chunk{};
    std::deque<std::uint8_t> input;
};

} // namespace

void StartFramesSession(Server& server, tcp::socket socket, std::size_t& clients)
{
    std::make_shared<FramesSession>(server, std::move(socket), clients)->Start();
}
