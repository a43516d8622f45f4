// The one owner of the source's line in lort serve: a thread that runs every client's exchange
// and the watch's link checks one at a time, each the console's own exchange, whole. Presses
// go first, then the clients' queries, then the watch. A job whose client has gone before it
// starts is dropped, so that a press nobody waits for any more is never carried out.
#pragma once

#include "protocol/exchange.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class JobPriority { Press, Query, Watch };

struct LineOutcome {
    // None where there was no line to make the exchange on: it is away, and is being opened
    // again.
    std::optional<ExchangeResult> result;
    std::vector<std::uint8_t> reply; // the bytes of the reply that came
    std::chrono::system_clock::time_point when;
    std::chrono::steady_clock::duration took{};
};

struct LineJob {
    Command command = CommandCheck;
    std::uint8_t address = 0;
    JobPriority priority = JobPriority::Query;
    // While it lives the job's client waits for it; a job whose owner has gone is dropped.
    std::weak_ptr<void> owner;
    // Called on the worker's thread once the exchange is over.
    std::function<void(const LineOutcome&)> done;
};

class LineWorker
{
  public:
    // The port must be open already: the worker keeps it, and opens it again once it is lost.
    // `told` hears, on the worker's thread, each line that says the line went or came back.
    LineWorker(std::string port, std::function<void(const std::string&)> told);
    ~LineWorker();
    LineWorker(const LineWorker&) = delete;
    LineWorker& operator=(const LineWorker&) = delete;

    void Submit(LineJob job);
    // Ends the thread after the exchange under way; jobs still waiting are dropped.
    void Stop();

  private:
    void Run();
    std::optional<LineJob> Next();
    bool LineThere();
    LineOutcome Exchange(const LineJob& job);

    const std::string port;
    const std::function<void(const std::string&)> told;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<LineJob> queues[3]; // by priority
    bool stopping = false;
    // The line, and when to try it again while it is away.
    bool gone = false;
    std::chrono::steady_clock::duration reopenWait{};
    std::chrono::steady_clock::time_point nextTry;
    std::thread thread;
};
