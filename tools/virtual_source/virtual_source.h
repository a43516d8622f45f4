// A virtual high-voltage source on a pseudo-terminal of its own, answering the console's
// requests in a background thread between Start and Stop. The program runs one; tests run
// one in-process and compare its history with what the console concluded.
#pragma once

#include "tools/virtual_source/close_watch.h"
#include "tools/virtual_source/responder.h"
#include "tools/virtual_source/source_terminal.h"
#include "tools/virtual_source/wake_event.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

struct VirtualSourceSettings {
    SourceSettings source;
    FaultSettings faults;
    std::chrono::milliseconds turnaround{5};
    // How far each reply's turnaround may be off either way, drawn uniformly from the seed of
    // the faults, as a source busy with other work answers sooner or later; at most the
    // turnaround.
    std::chrono::milliseconds jitter{0};
};

class VirtualSource
{
  public:
    // Opens the pseudo-terminal at once, so that its name can be handed out before Start.
    // `log`, when given, gets a line for each request and reply and must outlive the source.
    // Throws std::system_error when no pseudo-terminal can be had or its closes not watched.
    explicit VirtualSource(const VirtualSourceSettings& settings, std::ostream* log = nullptr);
    ~VirtualSource();
    VirtualSource(const VirtualSource&) = delete;
    VirtualSource& operator=(const VirtualSource&) = delete;

    // The device path to give the console.
    const std::string& PortName() const { return terminal.PortName(); }

    void Start();
    // Returns once the thread has ended, cutting short any wait and any reply under way.
    void Stop();

    // The last HistoryLimit requests framed, in order of arrival, so that a source left
    // running keeps its size. An entry is added when its reply is decided, before the first
    // byte goes out, so a console that has read a reply always finds it here.
    std::vector<HandledRequest> History() const;
    // How many requests were framed since the source was made.
    std::uint64_t RequestCount() const;

    static constexpr std::size_t HistoryLimit = 1000;

    // The seed of the random corruption, to repeat a run.
    std::uint32_t Seed() const { return responder.Seed(); }

  private:
    void Serve(std::stop_token stop);
    void ReadAndAnswer(std::stop_token stop);
    // False when Stop cut the reply short.
    bool SendReply(const HandledRequest& handled, std::stop_token stop);
    // False when Stop came first.
    bool PauseUntil(std::chrono::steady_clock::time_point deadline, std::stop_token stop);
    void Log(const std::string& text);
    void LogDropped();

    VirtualSourceSettings settings;
    SourceTerminal terminal;
    CloseWatch portCloses;
    Responder responder;
    RequestStream stream;
    std::ostream* log;
    mutable std::mutex historyLock;
    std::deque<HandledRequest> history;
    std::uint64_t requestCount = 0;
    WakeEvent wake;
    std::jthread worker;
};
