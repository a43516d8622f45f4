/*
 * Plays a scripted Telnet server from one worker thread, which serves one client at a time, and
 * builds a listener whose queue is full. What a client sends is split into line data, which is
 * kept and counted off as requests, and events, which are answered; both kinds of answer gather in
 * one buffer, so their order there is the order on the wire. The mutex guards what the test's
 * thread shares with the worker: the received bytes, the connection count and the hang-up flag.
 */
#include "tests/scripted_server.h"

#include "serial/telnet.h"
#include "tests/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using namespace telnet;

constexpr std::uint8_t SetControl = 5;
constexpr std::uint8_t PurgeData = 12;
// Added to a command's code to make the code of its answer: a purge, 12, is answered as 112.
constexpr std::uint8_t ServerAnswer = 100;
// The one SetControl value that does not count as a modem line, so it is answered even when
// answersModemLines is false.
constexpr std::uint8_t FlowControlNone = 1;

// A listening socket on a loopback port of the system's choice.
int Listen(int backlog, std::uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    // getsockname has replaced the zero port asked for with the one the system chose, in network
    // byte order.
    port = ntohs(address.sin_port);
    return fd;
}

// Repeats because send may take only part of the bytes. A failure is dropped silently, and
// MSG_NOSIGNAL keeps a client that has gone from ending the test program with SIGPIPE.
void SendAll(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        done += static_cast<std::size_t>(sent);
    }
}

// Also true when the other end has hung up, since poll reports that unasked; the recv that follows
// then returns zero or less and ends the conversation.
bool Readable(int fd, int milliseconds)
{
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, milliseconds) > 0;
}

} // namespace

ScriptedServer::ScriptedServer(ServerPlay play) : play(std::move(play))
{
    // Listening comes before the thread starts: Serve uses the listener at once, and Name needs
    // the port as soon as the constructor returns.
    listener = Listen(1, port);
    worker = std::jthread([this](std::stop_token stop) { Serve(stop); });
}

ScriptedServer::~ScriptedServer()
{
    // The worker must have ended before the listener is closed, since it polls that descriptor. It
    // looks at the stop request between polls of 20 ms, so joining also waits out any delay of the
    // play under way.
    worker.request_stop();
    worker.join();
    close(listener);
}

Bytes ScriptedServer::Received() const
{
    const std::lock_guard lock(mutex);
    return received;
}

int ScriptedServer::Connections() const
{
    const std::lock_guard lock(mutex);
    return connections;
}

// Only raises a flag. Converse lowers it at its next turn and returns, and Serve then closes the
// connection and goes on to accept another.
void ScriptedServer::HangUp()
{
    const std::lock_guard lock(mutex);
    hangUp = true;
}

void ScriptedServer::Serve(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (!Readable(listener, 20))
            continue;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        {
            const std::lock_guard lock(mutex);
            ++connections;
        }
        const int on = 1;
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (play.start != ServerPlay::Start::Closes)
            Converse(connection, stop);
        close(connection);
    }
}

void ScriptedServer::Converse(int connection, std::stop_token stop)
{
    Reader reader;
    // Lives as long as the connection, so a request that comes as three bytes and then one is
    // still answered, once, when it is whole.
    Bytes request;
    // A Telnet server begins its negotiation as soon as a client comes, as ser2net and pyserial's
    // server do; one with the port control asks for it.
    std::this_thread::sleep_for(play.openingDelay);
    if (play.start != ServerPlay::Start::Silent) {
        Bytes opening;
        for (const std::uint8_t verb : {Will, Do})
            for (const std::uint8_t option : {SuppressGoAhead, Binary})
                AppendCommand(opening, verb, option);
        if (play.start == ServerPlay::Start::Negotiates)
            AppendCommand(opening, Do, ComPortOption);
        SendAll(connection, opening);
    }
    while (!stop.stop_requested()) {
        {
            const std::lock_guard lock(mutex);
            if (hangUp) {
                hangUp = false;
                return;
            }
        }
        if (!Readable(connection, 20))
            continue;
        std::uint8_t buffer[512];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        if (play.start == ServerPlay::Start::Silent) {
            // Nothing was negotiated: every byte would be on the line.
            const std::lock_guard lock(mutex);
            received.insert(received.end(), buffer, buffer + got);
            continue;
        }
        Bytes data;
        std::vector<Event> events;
        reader.Take(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)), data,
                    events);
        Bytes out;
        for (const Event& event : events) {
            if (event.verb == Will && event.option == ComPortOption)
                AppendCommand(out, play.start == ServerPlay::Start::RefusesPortControl ? Dont : Do,
                              ComPortOption);
            if (event.verb != Sb || event.option != ComPortOption || event.value.empty())
                continue;
            const std::uint8_t command = event.value[0];
            const std::span<const std::uint8_t> value(event.value.data() + 1,
                                                      event.value.size() - 1);
            const bool modemLine =
                command == SetControl && !value.empty() && value[0] != FlowControlNone;
            if (modemLine && !play.answersModemLines)
                continue;
            // The line's bytes go into the buffer ahead of the acknowledgement, so the client
            // reads them before it learns that the purge is done.
            if (command == PurgeData)
                AppendEscaped(out, play.beforePurgeAnswer);
            AppendSubnegotiation(out, ComPortOption, command + ServerAnswer, value);
        }
        {
            const std::lock_guard lock(mutex);
            received.insert(received.end(), data.begin(), data.end());
        }
        request.insert(request.end(), data.begin(), data.end());
        bool firstRequest = false;
        // Requests are cut by count alone: nine bytes give two replies and leave one byte for the
        // next read.
        while (request.size() >= 4) {
            request.erase(request.begin(), request.begin() + 4);
            AppendEscaped(out, play.reply);
            // The count leaves zero at the first request on any connection, so no later one is
            // delayed.
            firstRequest = firstRequest || requests++ == 0;
        }
        // Sleeping before the send holds back everything gathered in this turn, Telnet answers
        // included.
        if (firstRequest)
            std::this_thread::sleep_for(play.firstAnswerDelay);
        SendAll(connection, out);
    }
}

UnansweringHost::UnansweringHost()
{
    listener = Listen(0, port);
    // Connections that nobody accepts fill the queue; once one is left waiting, so is every
    // later one, the client's included.
    const sockaddr_in address = Loopback(port);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        queued.push_back(fd);
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd wait{fd, POLLOUT, 0};
        // A connection that completes makes its socket writable; 200 ms without that means the
        // handshake is left unanswered and the queue is full. The sockets stay open until the
        // destructor, so that it remains full.
        if (poll(&wait, 1, 200) == 0)
            return;
    }
    throw std::runtime_error("the loopback queue does not fill");
}

UnansweringHost::~UnansweringHost()
{
    for (const int fd : queued)
        close(fd);
    close(listener);
}
