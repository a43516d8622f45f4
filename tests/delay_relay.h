// A slow network between a client and a server on loopback: a TCP relay that holds every
// chunk it reads for a one-way delay with jitter before passing it on, each direction on its
// own, as a far serial server is reached.
#pragma once

#include "tools/virtual_source/wake_event.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>

struct RelayTiming {
    std::chrono::milliseconds delay{0};
    // Each chunk is held delay ± up to this, drawn uniformly; never before a chunk read
    // earlier in its direction, as a TCP stream keeps its order.
    std::chrono::milliseconds jitter{0};
    // Above zero, every byte goes on its own, at least this long after the one before it in
    // its direction: a reply that comes a byte at a time.
    std::chrono::milliseconds byteGap{0};
    std::uint32_t seed = 1; // of the jitter, so that a run can be repeated
};

class DelayRelay
{
  public:
    // Listens on a loopback port of the system's choice and relays one client at a time to
    // 127.0.0.1:`target`; further clients wait until it has gone. A target that refuses, and
    // either side's close, close the other side once what was read before it has been
    // passed on. Throws std::system_error when it cannot listen.
    DelayRelay(std::uint16_t target, const RelayTiming& timing);
    // Returns promptly, whatever is still held.
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    std::uint16_t Port() const { return port; }

  private:
    void Serve(std::stop_token stop);

    std::uint16_t target;
    RelayTiming timing;
    int listener = -1;
    std::uint16_t port = 0;
    WakeEvent wake;
    std::jthread worker;
};
