// The framework's timer, the same test on every system: it ticks from the message loop.
#include "platform/forms/forms.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Handles the events that come for a while, or until `until` holds.
void HandleEventsFor(
    Clock::duration span, const std::function<bool()>& until = [] { return false; })
{
    const auto end = Clock::now() + span;
    while (Clock::now() < end && !until()) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(5ms);
    }
}

// Timers tick while enabled, loosely on time, and start their interval afresh when enabled
// again.
TEST(Timer, TicksWhileEnabledAndStartsAfreshWhenEnabledAgain)
{
    Application->Initialize();
    TForm form(nullptr, "Form1");
    auto* timer = new TTimer(&form);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000u);
    int ticks = 0;
    timer->OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        ++ticks;
    };

    for (int i = 0; i < 5; ++i) {
        timer->SetEnabled(true);
        HandleEventsFor(100ms);
    }
    EXPECT_EQ(ticks, 0);
    HandleEventsFor(3s, [&] { return ticks > 0; });
    EXPECT_EQ(ticks, 1);

    timer->SetInterval(20);
    HandleEventsFor(3s, [&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    timer->SetEnabled(false);
    EXPECT_FALSE(timer->Enabled());
    const int stopped = ticks;
    HandleEventsFor(100ms);
    EXPECT_EQ(ticks, stopped);
}

} // namespace
