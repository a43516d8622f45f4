// What every client of lort serve has: its place in its listener's count and in the server's
// list, which it leaves once, when it ends; and for the clients that send a stream of bytes
// (frames, SCPI lines), their socket and the reads on it.
#pragma once

#include "tools/lort/serve/server.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>
#include <string_view>

class ClientSession : public std::enable_shared_from_this<ClientSession>
{
  public:
    ClientSession(Server& server, std::size_t& clients);
    virtual ~ClientSession() = default;
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Ends the session, once: what the kind holds is let go, and the server forgets it.
    void Close();

  protected:
    // The kind's own part of the end: its socket, a request still waiting, a ramp.
    virtual void Closing() = 0;
    bool IsOpen() const { return open; }
    template <typename Kind> std::shared_ptr<Kind> Self()
    {
        return std::static_pointer_cast<Kind>(shared_from_this());
    }

    Server& server;

  private:
    std::size_t& clients;
    bool open = true;
};

class StreamSession : public ClientSession
{
  protected:
    // `kind` names the listener in the log: "frames 127.0.0.1:40000".
    StreamSession(Server& server, boost::asio::ip::tcp::socket socket, std::size_t& clients,
                  const std::string& kind);

    // Reads until the client goes, handing each piece to Take; a Take that returns false, as
    // for a client that sends too far ahead, ends the session.
    void Read();
    virtual bool Take(std::string_view bytes) = 0;
    void Closing() override;

    boost::asio::ip::tcp::socket socket;
    boost::asio::ip::address peer;
    std::string name;

  private:
    std::array<char, 512> chunk{};
};
