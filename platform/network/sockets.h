// The few calls on TCP sockets that a network line needs, the same on every system: over the
// BSD sockets on POSIX and over Winsock on Windows. Every socket this layer makes is
// non-blocking; waits are the caller's, through WaitReady.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sockets
{

using Socket = std::intptr_t;
inline constexpr Socket NoSocket = -1;

// What went wrong, in the terms a network line reports; `code` keeps the system's own error.
enum class Failure {
    None,
    NoSuchHost,  // the name has no address
    Refused,     // nothing listens at that port
    Unreachable, // no route to the host, or it does not answer
    Closed,      // the peer closed the connection, or reset it
    Other,
};

struct Error {
    Failure failure = Failure::None;
    int code = 0;
};

// One address of a host, as the system's lookup gives it, ready to connect to.
struct Address {
    std::array<std::byte, 128> bytes{};
    std::size_t length = 0;
};

struct Lookup {
    std::vector<Address> addresses;
    Error error;
};

// The host's addresses for TCP at `port`: a name as the system's resolver finds it, blocking for
// as long as the resolver takes; an address (`address`) as it stands, never looked up.
Lookup LookUp(const std::string& host, std::uint16_t port, bool address);

struct Connecting {
    Socket socket = NoSocket;
    Error error;
};

// A non-blocking socket with its connection to `address` begun, with Nagle's delay off, so
// that a request of a few bytes goes out at once, and an abortive close: whatever the system
// still holds to send when the socket is closed, also by the end of the process, is thrown
// away, never sent later. It connects from `from` where that is given, of the same family,
// and free; else from where the system chooses. The connection is made once the socket is
// writable and ConnectResult says so.
Connecting StartConnect(const Address& address, const Address* from);
// Once StartConnect's socket is writable: no failure if the connection is made.
Error ConnectResult(Socket socket);
// Where a connected socket's connection comes from.
std::optional<Address> LocalAddress(Socket socket);

// Waits at most `milliseconds` until the socket can be read (or written, for `write`), or
// has failed or closed; false if the time ran out.
bool WaitReady(Socket socket, bool write, int milliseconds);

// Sends what the socket takes now: the count sent, 0 when it takes nothing now, or -1 with
// `error` set when the connection has failed.
long SendSome(Socket socket, const std::uint8_t* bytes, std::size_t count, Error& error);
// Receives what has come: the count, 0 when nothing has come yet, or -1 with `error` set
// when the connection is closed or has failed.
long ReceiveSome(Socket socket, std::uint8_t* buffer, std::size_t size, Error& error);

// Has the system give the connection up, with all it holds to send, once data sent over it
// has waited `milliseconds` for the peer's acknowledgement, where the system can be told so.
void LimitUnacknowledged(Socket socket, int milliseconds);
// How many of the bytes handed to the system the peer has not acknowledged yet, those not sent
// yet among them; nothing where the system cannot tell.
std::optional<std::size_t> Unacknowledged(Socket socket);

void Close(Socket socket);

// The system's own words for an error code of this layer.
std::string ErrorText(int code);

} // namespace sockets
