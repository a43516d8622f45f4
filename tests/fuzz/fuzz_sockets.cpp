#include "tests/fuzz/fuzz_sockets.h"

#include "platform/network/sockets.h"
#include "tests/fuzz/fuzz_clock.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

enum Step : std::uint8_t { Bytes, Silence, AwaitSend, CloseIt, ResetIt, Window, Broken, Wake };

constexpr sockets::Socket Connection = 7;

struct Server {
    ServerReach reach = ServerReach::Connects;
    std::span<const std::uint8_t> script;   // the steps not begun yet
    std::span<const std::uint8_t> arriving; // what is left of the current step's bytes
    int silentMs = 0;                       // what is left of the current silence
    bool awaitingSend = false;
    int sends = 0;      // the client's sends that the server took bytes of
    int sendsHeard = 0; // how many of them had come when the server last sent bytes
    sockets::Failure ended = sockets::Failure::None; // closed or reset, for good
    std::size_t window = SIZE_MAX;
    bool broken = false;
    bool woken = false;
    bool closed = false; // by the client
    std::size_t unacknowledged = 0;
    Wire wire;
};

Server server;
std::atomic<int> lookUps{0};

// Takes the script's steps until one that the client must meet: bytes to read, a silence, an
// end of the connection or a wake.
void Advance()
{
    while (server.arriving.empty() && server.silentMs == 0 && !server.awaitingSend &&
           server.ended == sockets::Failure::None && !server.woken && !server.script.empty()) {
        const std::uint8_t step = server.script.front();
        const std::size_t size = step >> 3;
        server.script = server.script.subspan(1);
        switch (static_cast<Step>(step & 7)) {
        case Bytes:
            server.arriving = server.script.first(std::min(size + 1, server.script.size()));
            server.script = server.script.subspan(server.arriving.size());
            break;
        case Silence:
            server.silentMs = static_cast<int>(size) * 10 + 1;
            break;
        case AwaitSend:
            server.awaitingSend = true;
            break;
        case CloseIt:
            server.ended = sockets::Failure::Closed;
            break;
        case ResetIt:
            server.ended = sockets::Failure::Other;
            break;
        case Window:
            server.window = size + 1;
            break;
        case Broken:
            server.broken = true;
            break;
        case Wake:
            server.woken = true;
            break;
        }
    }
}

sockets::Error EndOf(sockets::Failure ended)
{
    return {ended, ended == sockets::Failure::Other ? ServerResetCode : 0};
}

bool Readable()
{
    Advance();
    return !server.arriving.empty() || server.ended != sockets::Failure::None || server.woken;
}

// The client waits up to `milliseconds` for something to read: silences pass, as much of
// them as the wait lasts, and the clock moves by all of the wait that nothing ends.
bool WaitToRead(int milliseconds)
{
    int waited = 0;
    while (!Readable()) {
        if (server.awaitingSend && server.sends > server.sendsHeard) {
            server.awaitingSend = false;
            continue;
        }
        const int step = server.silentMs > 0 ? std::min(server.silentMs, milliseconds - waited)
                                             : milliseconds - waited;
        MoveSteadyClock(std::chrono::milliseconds(step));
        waited += step;
        server.silentMs -= std::min(server.silentMs, step);
        if (waited >= milliseconds)
            return Readable();
    }
    return true;
}

} // namespace

void PlayServer(ServerReach reach, std::span<const std::uint8_t> script)
{
    server = Server{};
    server.reach = reach;
    server.script = script;
}

const Wire& WireSoFar()
{
    return server.wire;
}

int ServersLookedUp()
{
    return lookUps;
}

namespace sockets
{

Lookup LookUp(const std::string&, std::uint16_t, bool)
{
    ++lookUps;
    if (server.reach == ServerReach::HasNoAddress)
        return {{}, {Failure::NoSuchHost, 0}};
    return {{Address{}}, {}};
}

Connecting StartConnect(const Address&, const Address*)
{
    if (server.reach == ServerReach::Refuses)
        return {NoSocket, {Failure::Refused, 111}};
    // A connection again, after the last one ended: the script goes on with the new one.
    server.ended = Failure::None;
    server.broken = false;
    server.closed = false;
    server.unacknowledged = 0;
    server.wire = Wire{};
    return {Connection, {}};
}

Error ConnectResult(Socket)
{
    return {};
}

std::optional<Address> LocalAddress(Socket)
{
    return Address{};
}

// A connection the client has closed is never used again.
void ExpectOpen()
{
    if (server.closed)
        std::abort();
}

bool WaitReady(Socket, bool write, int milliseconds)
{
    ExpectOpen();
    if (!write)
        return WaitToRead(milliseconds);
    if (server.reach == ServerReach::NeverAnswers) {
        MoveSteadyClock(std::chrono::milliseconds(milliseconds));
        return false;
    }
    return true;
}

long SendSome(Socket, const std::uint8_t* bytes, std::size_t count, Error& error)
{
    ExpectOpen();
    if (server.ended != Failure::None) {
        error = EndOf(server.ended);
        return -1;
    }
    if (server.broken) {
        error = {Failure::Closed, BrokenPipeCode};
        return -1;
    }
    const std::size_t taken = std::min(count, server.window);
    server.wire.sends.push_back({{bytes, bytes + taken}, server.wire.received.size()});
    server.sends += taken > 0;
    server.unacknowledged += taken;
    return static_cast<long>(taken);
}

long ReceiveSome(Socket, std::uint8_t* buffer, std::size_t size, Error& error)
{
    ExpectOpen();
    Advance();
    if (!server.arriving.empty()) {
        const std::size_t taken = std::min(size, server.arriving.size());
        std::memcpy(buffer, server.arriving.data(), taken);
        server.wire.received.insert(server.wire.received.end(), server.arriving.begin(),
                                    server.arriving.begin() + static_cast<long>(taken));
        server.arriving = server.arriving.subspan(taken);
        server.sendsHeard = server.sends;
        server.unacknowledged = 0;
        return static_cast<long>(taken);
    }
    if (server.ended != Failure::None) {
        error = EndOf(server.ended);
        return -1;
    }
    server.woken = false;
    return 0;
}

void LimitUnacknowledged(Socket, int) {}

// What the client sent since the server last sent anything: the server's bytes carry the
// acknowledgement of all that came before them.
std::optional<std::size_t> Unacknowledged(Socket)
{
    ExpectOpen();
    return server.unacknowledged;
}

void Close(Socket)
{
    server.closed = true;
}

std::string ErrorText(int code)
{
    return "error " + std::to_string(code);
}

} // namespace sockets
