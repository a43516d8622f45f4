// Network sockets on Linux.
#include "platform/network/address_list.h"
#include "platform/network/sockets.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sockets
{

namespace
{

Failure FailureOf(int code)
{
    switch (code) {
    case ECONNREFUSED:
        return Failure::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return Failure::Unreachable;
    case ECONNRESET:
    case EPIPE:
        return Failure::Closed;
    default:
        return Failure::Other;
    }
}

// Call it straight after the failed call, since a later system call may overwrite errno.
Error ErrnoError()
{
    return {FailureOf(errno), errno};
}

} // namespace

Lookup LookUp(const std::string& host, std::uint16_t port, bool address)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With AI_NUMERICHOST a host that is not a numeric address fails at once instead of going to
    // the resolver.
    hints.ai_flags = AI_NUMERICSERV | (address ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    // getaddrinfo returns codes of its own, which are not errno values; only EAI_SYSTEM leaves the
    // reason in errno. The others are reported with code 0.
    if (status != 0)
        return {{}, {Failure::NoSuchHost, status == EAI_SYSTEM ? errno : 0}};
    Lookup lookup{AddressesIn(found), {}};
    // AddressesIn has copied the bytes out, so the system's list can go.
    freeaddrinfo(found);
    return lookup;
}

Connecting StartConnect(const Address& address, const Address* from)
{
    // The stored bytes are a whole socket address, so the family to open the socket with is read
    // from them.
    const auto* peer = reinterpret_cast<const sockaddr*>(address.bytes.data());
    const int fd = socket(peer->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {NoSocket, ErrnoError()};
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Lingering on with a time of 0 makes close drop unsent data and reset the connection.
    const linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    const auto* local = from ? reinterpret_cast<const sockaddr*>(from->bytes.data()) : nullptr;
    // Taken by another socket since, it is no matter: any other will do.
    if (local && local->sa_family == peer->sa_family)
        bind(fd, local, static_cast<socklen_t>(from->length));
    // A non-blocking connect normally fails with EINPROGRESS, which means it has begun;
    // ConnectResult tells the outcome later.
    if (connect(fd, peer, static_cast<socklen_t>(address.length)) != 0 && errno != EINPROGRESS) {
        // Taken before close, which may change errno.
        const Error error = ErrnoError();
        close(fd);
        return {NoSocket, error};
    }
    return {fd, {}};
}

Error ConnectResult(Socket socket)
{
    // Reading SO_ERROR also clears it, so a failed connection reports its error once; keep the
    // result of the first call.
    int code = 0;
    socklen_t length = sizeof code;
    if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &code, &length) != 0)
        code = errno;
    return code == 0 ? Error{} : Error{FailureOf(code), code};
}

std::optional<Address> LocalAddress(Socket socket)
{
    Address address;
    // In: the room there is. Out: the size of the address, which becomes its length.
    auto length = static_cast<socklen_t>(address.bytes.size());
    if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(address.bytes.data()),
                    &length) != 0)
        return std::nullopt;
    address.length = length;
    return address;
}

bool WaitReady(Socket socket, bool write, int milliseconds)
{
    // poll reports errors and hang-ups whichever event is asked for, so a failed socket ends the
    // wait too. The send, receive or ConnectResult that follows tells what happened.
    pollfd wait{static_cast<int>(socket), static_cast<short>(write ? POLLOUT : POLLIN), 0};
    return poll(&wait, 1, milliseconds) > 0;
}

long SendSome(Socket socket, const std::uint8_t* bytes, std::size_t count, Error& error)
{
    // A peer that has gone must not end the program with SIGPIPE.
    const ssize_t sent = send(static_cast<int>(socket), bytes, count, MSG_NOSIGNAL);
    // This may be less than count when the send buffer is nearly full; the caller sends the rest
    // later.
    if (sent >= 0)
        return sent;
    // An interrupted call counts as nothing sent, so the caller simply tries again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    error = ErrnoError();
    return -1;
}

long ReceiveSome(Socket socket, std::uint8_t* buffer, std::size_t size, Error& error)
{
    const ssize_t got = recv(static_cast<int>(socket), buffer, size, 0);
    if (got > 0)
        return got;
    // On a stream, 0 bytes mean the peer has ended its sending. That becomes -1 with Closed,
    // because 0 here tells the caller to wait for more.
    if (got == 0) {
        error = {Failure::Closed, 0};
        return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    error = ErrnoError();
    return -1;
}

void LimitUnacknowledged(Socket socket, int milliseconds)
{
    const unsigned limit = static_cast<unsigned>(milliseconds);
    // The option takes milliseconds as an unsigned int; 0 leaves the limit to the system's
    // default.
    setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_USER_TIMEOUT, &limit, sizeof limit);
}

std::optional<std::size_t> Unacknowledged(Socket socket)
{
    // The send queue: bytes not yet sent, and those sent that wait for their acknowledgement.
    int queued = 0;
    if (ioctl(static_cast<int>(socket), SIOCOUTQ, &queued) != 0 || queued < 0)
        return std::nullopt;
    return static_cast<std::size_t>(queued);
}

void Close(Socket socket)
{
    close(static_cast<int>(socket));
}

std::string ErrorText(int code)
{
    return std::strerror(code);
}

} // namespace sockets
