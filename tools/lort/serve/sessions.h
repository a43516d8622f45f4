// The three kinds of client lort serve takes, each started on a socket that its listener has
// accepted; `clients` is the listener's count, which the session lowers when it ends.
#pragma once

#include "tools/lort/serve/server.h"

void StartFramesSession(Server& server, boost::asio::ip::tcp::socket socket, std::size_t& clients);
void StartScpiSession(Server& server, boost::asio::ip::tcp::socket socket, std::size_t& clients);
void StartHttpSession(Server& server, boost::asio::ip::tcp::socket socket, std::size_t& clients);
