// Prints what lort's waits cost: how far a sleeping 50 ms wait ends after its time, beside the
// window's busy wait, and the processor time of `lort watch`, the built program, per exchange
// and as a share of a core, at the default interval and at a short one.
#include "bench/median.h"
#include "serial/port.h"
#include "serial/port_state.h"
#include "tests/child_program.h"
#include "tools/virtual_source/virtual_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int Waits = 200;

struct Overshoot {
    double median;
    double worst;
};

// How long each of `Waits` reply waits took beyond its 50 ms.
Overshoot MeasureWaits()
{
    std::vector<double> beyond;
    for (int wait = 0; wait < Waits; ++wait) {
        const Clock::time_point start = Clock::now();
        ReplyWait();
        beyond.push_back(Milliseconds(Clock::now() - start).count() - ReplyWaitMs);
    }
    return {Median(beyond), *std::max_element(beyond.begin(), beyond.end())};
}

double ChildrenCpuSeconds()
{
    rusage used{};
    getrusage(RUSAGE_CHILDREN, &used);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

void PrintWatch(const std::string& port, const char* every, int count)
{
    const double cpuBefore = ChildrenCpuSeconds();
    const Clock::time_point start = Clock::now();
    const Finished watch = RunToEnd(LORT_PROGRAM, {"watch", "--port", port, "--every", every,
                                                   "--count", std::to_string(count)});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ChildrenCpuSeconds() - cpuBefore;
    std::printf("  --every %-5s %3d exchanges in %6.2f s: %.4f s of processor time each, "
                "%.2f %% of a core (exit %d)\n",
                every, count, seconds, cpu / count, 100.0 * cpu / seconds, watch.status);
}

} // namespace

int main()
{
    std::printf("reply wait of %u ms, %d waits, time beyond it (median, worst):\n", ReplyWaitMs,
                Waits);
    const Overshoot busy = MeasureWaits();
    std::printf("  busy on the tick counter (the window)  %7.3f ms  %7.3f ms\n", busy.median,
                busy.worst);
    SleepThroughReplyWaits();
    const Overshoot asleep = MeasureWaits();
    std::printf("  asleep on the monotonic clock (lort)   %7.3f ms  %7.3f ms"
                "   goal: at most 0.2 and 2 ms\n",
                asleep.median, asleep.worst);

    VirtualSource source(VirtualSourceSettings{});
    source.Start();
    std::printf("lort watch against the virtual source (goal at --every 1: below 0.5 %% of a "
                "core):\n");
    PrintWatch(source.PortName(), "1", 30);
    PrintWatch(source.PortName(), "0.05", 200);
}
