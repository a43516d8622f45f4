/*
 * Accepts one client at a time, joins it to a server on loopback and passes bytes both ways after
 * a drawn delay. Serve does this on the worker thread and does not accept again until the current
 * connection's Run returns. Within a connection, Read turns input or an end of stream into held
 * pieces stamped by Due, and PassOn sends those whose time has come. One poll waits for input,
 * room to write, the next due time or a stop, which reaches it through the wake descriptor.
 */
#include "tests/delay_relay.h"

#include "tests/loopback.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::size_t ChunkSize = 4096;

// Bytes on their way, or, with none, the sender's close.
struct Held {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
    bool close = false;
};

// One direction of a connection: what was read from `from` and is held for `to`.
struct Stream {
    Stream(int from, int to) : from(from), to(to) {}

    int from;
    int to;
    bool reading = true; // until its close is held
    std::deque<Held> held;
    Clock::time_point lastDue{};
    bool blocked = false; // `to` took part of the front only
};

// Each write goes out at once, so that the delay is the relay's alone.
void SendAtOnce(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int ConnectToLoopback(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    SendAtOnce(fd);
    return fd;
}

// A client and its server joined, each direction held back as the timing says.
class Connection
{
  public:
    // Keeps references to the timing and the generator, so both must outlive the connection. The
    // generator is Serve's own: a later connection continues its sequence instead of starting
    // again from the seed.
    Connection(int client, int server, const RelayTiming& timing, std::mt19937& random)
        : streams{Stream{client, server}, Stream{server, client}}, timing(timing), random(random)
    {
    }

    // Relays until either side has closed and its close has been passed on, or until stopped.
    void Run(int wake, std::stop_token stop)
    {
        while (!stop.stop_requested()) {
            for (Stream& stream : streams)
                if (!PassOn(stream))
                    return;
            // Slot 0 is the wake descriptor; slots 1 and 3 wait for input and slots 2 and 4 for
            // room to write, one pair for each stream.
            pollfd watched[5] = {{wake, POLLIN, 0}};
            for (std::size_t i = 0; i < 2; ++i) {
                const Stream& stream = streams[i];
                // poll skips a negative descriptor and reports nothing for it. A stream at its end
                // would otherwise stay readable and keep the loop spinning.
                watched[1 + 2 * i] = {stream.reading ? stream.from : -1, POLLIN, 0};
                watched[2 + 2 * i] = {stream.blocked ? stream.to : -1, POLLOUT, 0};
            }
            poll(watched, 5, NextDueMs());
            for (std::size_t i = 0; i < 2; ++i)
                if (watched[1 + 2 * i].revents != 0)
                    Read(streams[i]);
        }
    }

  private:
    // Sends what is due; false once the connection is over.
    bool PassOn(Stream& stream)
    {
        stream.blocked = false;
        while (!stream.held.empty() && stream.held.front().due <= Clock::now()) {
            Held& front = stream.held.front();
            // The close is queued behind the data, so reaching it means that everything read
            // before it in this direction has been sent.
            if (front.close)
                return false;
            // Without MSG_DONTWAIT a full receiver would stall the other direction too; without
            // MSG_NOSIGNAL a receiver that has gone would raise SIGPIPE instead of an error here.
            const ssize_t sent = send(stream.to, front.bytes.data(), front.bytes.size(),
                                      MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                stream.blocked = true;
                return true;
            }
            if (sent < 0)
                return false; // the receiver is gone
            // After a partial send only the unsent tail stays at the front, so the next attempt
            // continues where this one stopped.
            front.bytes.erase(front.bytes.begin(), front.bytes.begin() + sent);
            if (!front.bytes.empty()) {
                stream.blocked = true;
                return true;
            }
            stream.held.pop_front();
        }
        return true;
    }

    void Read(Stream& stream)
    {
        std::uint8_t chunk[ChunkSize];
        const ssize_t got = read(stream.from, chunk, sizeof chunk);
        const Clock::time_point now = Clock::now();
        if (got <= 0) {
            stream.reading = false;
            stream.held.push_back({Due(stream, now), {}, true});
        } else if (timing.byteGap.count() == 0) {
            // Two pointers select the vector's range constructor and copy the whole chunk; the
            // single value in the branch below makes a vector of one byte.
            stream.held.push_back({Due(stream, now), {chunk, chunk + got}});
        } else {
            for (ssize_t i = 0; i < got; ++i)
                stream.held.push_back({Due(stream, now), {chunk[i]}});
        }
    }

    // Draws a due time and keeps it no earlier than the read or the piece before it plus the gap.
    // With delay 50 ms, jitter 10 ms and no gap, a chunk read at 0 may draw 60; one read at 5 that
    // draws 45 is then also due at 60.
    Clock::time_point Due(Stream& stream, Clock::time_point read)
    {
        const auto spread = std::chrono::microseconds(timing.jitter).count();
        const auto drawn = read + timing.delay +
                           std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(
                               -spread, spread)(random));
        stream.lastDue = std::max({drawn, read, stream.lastDue + timing.byteGap});
        return stream.lastDue;
    }

    // How long poll may wait: until the next held piece that is not waiting for its receiver
    // is due, or for ever.
    int NextDueMs() const
    {
        // A blocked stream's front is already due and would make the wait zero; POLLOUT ends the
        // wait for it instead.
        std::optional<Clock::time_point> next;
        for (const Stream& stream : streams)
            if (!stream.blocked && !stream.held.empty())
                next = std::min(next.value_or(Clock::time_point::max()), stream.held.front().due);
        if (!next)
            return -1;
        // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and spin until
        // the piece is due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
        return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }

    Stream streams[2];
    const RelayTiming& timing;
    std::mt19937& random;
};

} // namespace

DelayRelay::DelayRelay(std::uint16_t target, const RelayTiming& timing)
    : target(target), timing(timing)
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(listener);
        throw std::system_error(error, std::generic_category(), "relay cannot listen");
    }
    port = ntohs(address.sin_port);
    // Started last: the thread uses the listener, which must be ready by then.
    worker = std::jthread([this](std::stop_token stop) { Serve(stop); });
}

DelayRelay::~DelayRelay()
{
    worker.request_stop();
    // The thread must have ended before the listener it polls is closed.
    worker.join();
    close(listener);
}

void DelayRelay::Serve(std::stop_token stop)
{
    // Serve and Run poll without a time limit when nothing is held, so a stop request has to wake
    // them through a descriptor.
    const std::stop_callback wakeOnStop(stop, [this] { wake.Notify(); });
    std::mt19937 random(timing.seed);
    while (!stop.stop_requested()) {
        pollfd watched[2] = {{listener, POLLIN, 0}, {wake.Descriptor(), POLLIN, 0}};
        if (poll(watched, 2, -1) <= 0 || !(watched[0].revents & POLLIN))
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        SendAtOnce(client);
        if (const int server = ConnectToLoopback(target); server >= 0) {
            Connection(client, server, timing, random).Run(wake.Descriptor(), stop);
            close(server);
        }
        close(client);
    }
}
