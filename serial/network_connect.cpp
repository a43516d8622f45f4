#include "serial/network_connect.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The system's resolver has no time-out of its own that a caller can set, so it runs on a
// thread of its own; one that outlives the bound finishes there and is forgotten.
std::optional<sockets::Lookup> LookUpBefore(const NetworkName& server, Clock::time_point deadline)
{
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<sockets::Lookup> lookup;
    };
    const auto pending = std::make_shared<Pending>();
    std::thread([pending, host = server.host, port = server.port,
                 address = server.kind != HostKind::Name] {
        sockets::Lookup lookup = sockets::LookUp(host, port, address);
        const std::lock_guard lock(pending->mutex);
        pending->lookup = std::move(lookup);
        pending->done.notify_one();
    }).detach();
    std::unique_lock lock(pending->mutex);
    pending->done.wait_until(lock, deadline, [&] { return pending->lookup.has_value(); });
    return pending->lookup;
}

Connection ConnectTo(const sockets::Address& address, Clock::time_point deadline,
                     const sockets::Address* from)
{
    const Clock::time_point start = Clock::now();
    const sockets::Connecting started = sockets::StartConnect(address, from);
    if (started.socket == sockets::NoSocket)
        return {sockets::NoSocket, started.error, false, 0};
    if (!sockets::WaitReady(started.socket, true, MillisecondsUntil(deadline))) {
        sockets::Close(started.socket);
        return {sockets::NoSocket, {}, true, 0};
    }
    const sockets::Error error = sockets::ConnectResult(started.socket);
    if (error.failure != sockets::Failure::None) {
        sockets::Close(started.socket);
        return {sockets::NoSocket, error, false, 0};
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return {started.socket, {}, false, static_cast<std::uint32_t>(took.count())};
}

} // namespace

Connection ConnectBefore(const NetworkName& server, Clock::time_point deadline,
                         const sockets::Address* from)
{
    const std::optional<sockets::Lookup> lookup = LookUpBefore(server, deadline);
    if (!lookup)
        return {sockets::NoSocket, {}, true, 0};
    if (lookup->addresses.empty())
        return {sockets::NoSocket,
                lookup->error.failure == sockets::Failure::None
                    ? sockets::Error{sockets::Failure::NoSuchHost, 0}
                    : lookup->error,
                false, 0};
    // A name may have an address that refuses (IPv6 where the server listens on IPv4 only):
    // the next is tried while time is left.
    Connection last;
    for (const sockets::Address& address : lookup->addresses) {
        last = ConnectTo(address, deadline, from);
        if (last.socket != sockets::NoSocket || last.timedOut)
            return last;
    }
    return last;
}
