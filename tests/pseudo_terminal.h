// A device that plays the source in tests. The console opens the port by PortName(); the
// test speaks from the other end. On POSIX it is a pseudo-terminal, whose two ends share one
// set of terminal settings, so this side never changes them: what Settings() shows is what
// the console set. Under Wine it is a pair of COM ports that scripts/wine-run joins.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#ifndef _WIN32
#include <termios.h>
#endif
#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Bytes put on the line `after` a moment that the sender names.
struct Burst {
    std::chrono::milliseconds after;
    Bytes bytes;
};

// Whether the tests run under Wine, whose serial ports are not Windows' in every respect.
bool UnderWine();

class PseudoTerminal
{
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The device path of the console's end.
    const std::string& PortName() const { return portName; }

    // Puts bytes on the line towards the console.
    void Send(const Bytes& bytes);
    // Puts each burst on the line at its time after `from`, in order.
    void Send(const std::vector<Burst>& bursts, std::chrono::steady_clock::time_point from);
    // Answers the console's next four-byte request with `reply` from a thread of its own, as a
    // source does: the reply goes out once the request is in. The thread ends after the reply
    // or after `wait` without a request.
    [[nodiscard]] std::jthread
    AnswerNextRequest(Bytes reply,
                      std::chrono::milliseconds wait = std::chrono::milliseconds(1000));
    // Answers every four-byte request for `address` with `reply`, `after` it is in, as a source
    // at that address does, from a thread of its own until the thread is asked to stop.
    [[nodiscard]] std::jthread AnswerRequestsFor(std::uint8_t address, Bytes reply,
                                                 std::chrono::milliseconds after);
    // What the console wrote, up to `most` bytes, waiting at most `wait` for them.
    Bytes Receive(std::size_t most,
                  std::chrono::milliseconds wait = std::chrono::milliseconds(300));
    // Bytes the console wrote that this end has not read yet.
    int Pending() const;
#ifndef _WIN32
    // Whether the line towards the console takes at least one more byte within `wait`.
    bool Writable(std::chrono::milliseconds wait);
    // The terminal settings of the line, as the console left them.
    termios Settings() const;
    // Closes this end: the console's end sees a hang-up.
    void HangUp();
#endif

  private:
    // Up to `most` bytes the console wrote: those already there, or else the first to come
    // within `wait`; none if nothing came or the line is gone.
    Bytes ReadWithin(std::size_t most, std::chrono::milliseconds wait);

#ifdef _WIN32
    void* deviceEnd = nullptr; // the other port of the pair
#else
    int master = -1;
#endif
    std::string portName;
};
