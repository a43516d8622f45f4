// Prints how closely lort ramp, the built program, keeps its pace against the virtual source:
// for 0 to 20 kV at several steps and rates, the time the ramp took against the time the rate
// asks for (20 kV / rate), and the highest reading seen against --max. The time runs from the
// program's start to its end, the open of the port and its last step's pace included.
#include "tests/child_program.h"
#include "tests/text_lines.h"
#include "tools/virtual_source/virtual_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double TargetKv = 20.0;
constexpr double MaxKv = 21.0;

struct Run {
    double stepKv;
    double rateKvPerSecond;
};

// The highest voltage the lines of the exchanges show.
double HighestReading(const std::string& output)
{
    const std::regex exchange(R"(  (check|up|down)  в сети  ([0-9.]+) кВ)");
    double highest = 0.0;
    for (const std::string& line : LinesOf(output)) {
        std::smatch match;
        if (std::regex_search(line, match, exchange))
            highest = std::max(highest, std::stod(match[2]));
    }
    return highest;
}

} // namespace

int main()
{
    std::printf("lort ramp, 0 to %.0f kV with --max %.0f, against the virtual source:\n"
                "  step     rate     a step   asked      took       off    highest  exit\n",
                TargetKv, MaxKv);
    for (const Run run : {Run{0.5, 5.0}, Run{0.5, 2.0}, Run{0.5, 1.0}, Run{1.0, 1.0}, Run{2.0, 1.0},
                          Run{1.0, 0.5}}) {
        VirtualSourceSettings settings;
        settings.source.stepKv = run.stepKv;
        VirtualSource source(settings);
        source.Start();
        const std::vector<std::string> port{"--port", source.PortName()};
        std::vector<std::string> start{"start"};
        start.insert(start.end(), port.begin(), port.end());
        if (RunToEnd(LORT_PROGRAM, start).status != 0) {
            std::fprintf(stderr, "ramp_bench: lort start failed\n");
            return 1;
        }
        std::vector<std::string> ramp{"ramp",
                                      "--to",
                                      std::to_string(TargetKv),
                                      "--max",
                                      std::to_string(MaxKv),
                                      "--rate",
                                      std::to_string(run.rateKvPerSecond)};
        ramp.insert(ramp.end(), port.begin(), port.end());
        const auto started = Clock::now();
        const Finished finished = RunToEnd(LORT_PROGRAM, ramp);
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        const double asked = TargetKv / run.rateKvPerSecond;
        std::printf("  %.1f kV   %.1f kV/s  %.2f s   %6.2f s   %6.2f s   %+5.2f %%  %.3f kV  %d\n",
                    run.stepKv, run.rateKvPerSecond, run.stepKv / run.rateKvPerSecond, asked, took,
                    (took - asked) / asked * 100.0, HighestReading(finished.output),
                    finished.status);
    }
    std::printf("(goal: within 2 %% of the asked time where a step takes more than 0.5 s, and "
                "never above --max)\n");
    return 0;
}
