// Network sockets on Windows, over Winsock 2.
#include "platform/network/address_list.h"
#include "platform/network/sockets.h"
#include "sysutils/wide_text.h"

// TCP_INFO_v0, which Windows 10 1703 brought, is declared for that version on.
#define NTDDI_VERSION NTDDI_WIN10_RS2

#include <mutex>
#include <winsock2.h>
#include <ws2tcpip.h>
// What Winsock's headers above declare, the TCP information needs.
#include <mstcpip.h>

namespace sockets
{

namespace
{

// Winsock works only once a process has started it; it stays started until the process ends.
void StartWinsock()
{
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// The socket option that bounds how long sent data may wait for its acknowledgement, in
// seconds, as Windows' ws2ipdef.h names it; mingw-w64's headers lack it.
constexpr int TcpMaxRetransmitSeconds = 5;

Failure FailureOf(int code)
{
    switch (code) {
    case WSAECONNREFUSED:
        return Failure::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAETIMEDOUT:
        return Failure::Unreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
        return Failure::Closed;
    default:
        return Failure::Other;
    }
}

Error LastError()
{
    const int code = WSAGetLastError();
    return {FailureOf(code), code};
}

SOCKET Native(Socket socket)
{
    return static_cast<SOCKET>(socket);
}

} // namespace

Lookup LookUp(const std::string& host, std::uint16_t port, bool address)
{
    StartWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (address ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0)
        return {{}, {Failure::NoSuchHost, status}};
    Lookup lookup{AddressesIn(found), {}};
    freeaddrinfo(found);
    return lookup;
}

Connecting StartConnect(const Address& address, const Address* from)
{
    StartWinsock();
    const auto* peer = reinterpret_cast<const sockaddr*>(address.bytes.data());
    const SOCKET socket = WSASocketW(peer->sa_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return {NoSocket, LastError()};
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    const linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
    const auto* local = from ? reinterpret_cast<const sockaddr*>(from->bytes.data()) : nullptr;
    // Taken by another socket since, it is no matter: any other will do.
    if (local && local->sa_family == peer->sa_family)
        bind(socket, local, static_cast<int>(from->length));
    if (connect(socket, peer, static_cast<int>(address.length)) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        const Error error = LastError();
        closesocket(socket);
        return {NoSocket, error};
    }
    return {static_cast<Socket>(socket), {}};
}

Error ConnectResult(Socket socket)
{
    int code = 0;
    int length = sizeof code;
    if (getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) !=
        0)
        code = WSAGetLastError();
    return code == 0 ? Error{} : Error{FailureOf(code), code};
}

std::optional<Address> LocalAddress(Socket socket)
{
    Address address;
    int length = static_cast<int>(address.bytes.size());
    if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(address.bytes.data()), &length) !=
        0)
        return std::nullopt;
    address.length = static_cast<std::size_t>(length);
    return address;
}

// select(), not WSAPoll: before Windows 10 2004, WSAPoll never tells of a connection that
// failed, and the refusal would wait out the whole bound as a host that does not answer.
// select() puts a failed connection in the exception set.
bool WaitReady(Socket socket, bool write, int milliseconds)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(Native(socket), &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(Native(socket), &failed);
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &wait) > 0;
}

long SendSome(Socket socket, const std::uint8_t* bytes, std::size_t count, Error& error)
{
    const int sent =
        send(Native(socket), reinterpret_cast<const char*>(bytes), static_cast<int>(count), 0);
    if (sent != SOCKET_ERROR)
        return sent;
    if (WSAGetLastError() == WSAEWOULDBLOCK)
        return 0;
    error = LastError();
    return -1;
}

long ReceiveSome(Socket socket, std::uint8_t* buffer, std::size_t size, Error& error)
{
    const int got =
        recv(Native(socket), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    if (got > 0)
        return got;
    if (got == 0) {
        error = {Failure::Closed, 0};
        return -1;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK)
        return 0;
    error = LastError();
    return -1;
}

void LimitUnacknowledged(Socket socket, int milliseconds)
{
    // Whole seconds, rounded up: the system counts no finer.
    const DWORD seconds = static_cast<DWORD>((milliseconds + 999) / 1000);
    setsockopt(Native(socket), IPPROTO_TCP, TcpMaxRetransmitSeconds,
               reinterpret_cast<const char*>(&seconds), sizeof seconds);
}

std::optional<std::size_t> Unacknowledged(Socket socket)
{
    // Windows 10 1703 and later tell the bytes in flight; with nothing in flight, all that was
    // sent has its acknowledgement, as data handed over with Nagle's delay off goes out at
    // once. Older systems, and Wine, cannot tell.
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(Native(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info,
                 &returned, nullptr, nullptr) != 0 ||
        returned < sizeof info)
        return std::nullopt;
    return static_cast<std::size_t>(info.BytesInFlight);
}

void Close(Socket socket)
{
    closesocket(Native(socket));
}

std::string ErrorText(int code)
{
    wchar_t message[512];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, message, 512, nullptr);
    std::string text = NarrowToUtf8(std::wstring_view(message, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace sockets
