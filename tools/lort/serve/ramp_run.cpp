/*
 * Carries out a voltage ramp as a chain of exchanges: a check first, then single presses up or
 * down. Each outcome goes to `rules`, which answers with the time and direction of the next press
 * or with the end. The object must be held by a shared_ptr, as the pending handlers keep it alive,
 * and `over` makes late ones do nothing.
 */
#include "tools/lort/serve/ramp_run.h"

#include "words/display_texts.h"
#include "words/ramp_ends.h"

RampRun::RampRun(Server& server, std::uint8_t address, const RampPlan& plan,
                 std::weak_ptr<void> owner, std::string from,
                 std::function<void(const RampOutcome&)> ended)
    : server(server), address(address), plan(plan), rules(plan), owner(std::move(owner)),
      from(std::move(from)), ended(std::move(ended)), timer(server.io)
{
}

void RampRun::Start(const std::string& asked)
{
    server.Event("ramp", address, from,
                 asked + " at " + std::to_string(address) + ": ramp to " +
                     ThreeDecimals(plan.targetKv) + " kV started");
    Exchange(CommandCheck, true);
}

void RampRun::Stop(const std::string& why)
{
    if (over)
        return;
    // The cancel does not reach an exchange already handed to the server; its outcome still
    // arrives, and Stepped ignores it because `over` is set.
    timer.cancel();
    server.Event("ramp", address, from,
                 "ramp to " + ThreeDecimals(plan.targetKv) + " kV stopped: " + why);
    End(rules.Stop());
}

void RampRun::Exchange(Command command, bool check)
{
    const auto madeAt = std::chrono::steady_clock::now();
    server.Exchange(command, address, JobPriority::Press, owner,
                    [self = shared_from_this(), check, madeAt](const LineOutcome& outcome) {
                        self->Stepped(check, madeAt, outcome);
                    });
}

void RampRun::Stepped(bool check, std::chrono::steady_clock::time_point madeAt,
                      const LineOutcome& outcome)
{
    if (over)
        return;
    std::optional<double> kv;
    // Without a link that is up and readings in the reply, the rules get no voltage and decide
    // what follows.
    if (outcome.result && outcome.result->state == LinkState::LinkUp && outcome.result->readings)
        kv = outcome.result->readings->kilovolts;
    next = check ? rules.Checked(kv, madeAt) : rules.Pressed(kv, madeAt);
    if (next.over)
        return End(next.outcome);
    timer.expires_at(next.at);
    timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
        if (error || self->over)
            return;
        self->Exchange(self->next.press == RampDirection::Up ? CommandUp : CommandDown, false);
    });
}

void RampRun::End(const RampOutcome& outcome)
{
    // Whoever is told may let the ramp go; it lives until the telling is over.
    const std::shared_ptr<RampRun> keep = shared_from_this();
    // Set before anyone is told, so a Stop called from `ended` returns at once and the end is told
    // only once.
    over = true;
    server.Event("ramp", address, from,
                 "ramp at " + std::to_string(address) + ": " +
                     std::string(RampEndKey(outcome.end)) + ": " + RampEndLine(outcome, plan));
    ended(outcome);
}
