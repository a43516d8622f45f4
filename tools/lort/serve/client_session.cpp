/*
 * Counts a client in when its session is made and out when it closes, and keeps a stream client's
 * reads going one after another until an error or a refusal by Take.
 */
#include "tools/lort/serve/client_session.h"

ClientSession::ClientSession(Server& server, std::size_t& clients)
    : server(server), clients(clients)
{
    ++clients;
}

void ClientSession::Close()
{
    if (!open)
        return;
    // Cleared before Closing, so a second call, such as from the read that closing the socket
    // cancels, returns at once and the count drops only once.
    open = false;
    Closing();
    --clients;
    // The last hold on the session may be the server's: whoever called holds one too.
    const std::shared_ptr<ClientSession> self = shared_from_this();
    server.Forget(this);
}

StreamSession::StreamSession(Server& server, boost::asio::ip::tcp::socket socket,
                             std::size_t& clients, const std::string& kind)
    : ClientSession(server, clients), socket(std::move(socket))
{
    boost::system::error_code ignored;
    const boost::asio::ip::tcp::endpoint endpoint = this->socket.remote_endpoint(ignored);
    peer = endpoint.address();
    name = kind + " " + peer.to_string() + ":" + std::to_string(endpoint.port());
}

void StreamSession::Read()
{
    socket.async_read_some(
        boost::asio::buffer(chunk),
        [self = Self<StreamSession>()](boost::system::error_code error, std::size_t count) {
            if (error || !self->Take(std::string_view(self->chunk.data(), count))) {
                self->Close();
                return;
            }
            self->Read();
        });
}

void StreamSession::Closing()
{
    boost::system::error_code ignored;
    socket.close(ignored);
}
