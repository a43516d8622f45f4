// A ramp that a client of lort serve started, driven by the ramp's rules (ramp/ramp.h) through
// the server's one queue: a link check, then each press in its turn and at its pace, until the
// rules end it or it is stopped. Its presses are its client's, dropped once the client has gone.
#pragma once

#include "ramp/ramp.h"
#include "tools/lort/serve/server.h"

#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <string>

class RampRun : public std::enable_shared_from_this<RampRun>
{
  public:
    // `ended` is called once, with how the ramp ended, on the server's clients' thread.
    RampRun(Server& server, std::uint8_t address, const RampPlan& plan, std::weak_ptr<void> owner,
            std::string from, std::function<void(const RampOutcome&)> ended);

    void Start(const std::string& asked);
    // Stops it after the exchange under way; `why` says by what, in the server's log.
    void Stop(const std::string& why);
    const RampPlan& Plan() const { return plan; }

  private:
    void Exchange(Command command, bool check);
    void Stepped(bool check, std::chrono::steady_clock::time_point madeAt,
                 const LineOutcome& outcome);
    void End(const RampOutcome& outcome);

    Server& server;
    const std::uint8_t address;
    const RampPlan plan;
    Ramp rules;
    RampNext next;
    std::weak_ptr<void> owner;
    const std::string from;
    std::function<void(const RampOutcome&)> ended;
    boost::asio::steady_timer timer;
    bool over = false;
};
