// Prints how the console's start compares with a bare Qt 6 window's: the time from the start
// of the process until its first window is on the screen with its content drawn, and its
// resident memory once the window is up, each as the console's figure over the bare window's.
// The two are run in turn, alike, on one Xvfb display of the bench's own.
//
// The console opens COM1 as it starts. It runs in a mount namespace where every /dev/ttyS*
// is /dev/null and /dev/ttyS0 is a virtual source's pseudo-terminal, so that it never reaches
// this machine's own serial lines and starts as with a source on COM1; that takes root.
#include "bench/median.h"
#include "tests/child_process.h"
#include "tests/own_display.h"
#include "tools/virtual_source/virtual_source.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int Rounds = 51;
// Once the window is up, the program is left this long before its memory is read.
constexpr auto Settle = std::chrono::milliseconds(500);
constexpr auto WindowWait = std::chrono::seconds(10);

struct Start {
    double windowMs;
    double residentMiB;
};

class BenchDisplay
{
  public:
    BenchDisplay()
    {
        if (!server.Up())
            return;
        connection = XOpenDisplay(server.Name().c_str());
        int error = 0;
        if (connection && !XDamageQueryExtension(connection, &damageEvent, &error)) {
            XCloseDisplay(connection);
            connection = nullptr;
        }
        if (connection)
            XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    }
    ~BenchDisplay()
    {
        if (connection)
            XCloseDisplay(connection);
    }

    bool Up() const { return connection != nullptr; }
    const std::string& Name() const { return server.Name(); }

    // The first top-level window drawn on from now on, and when: its content is on the
    // screen then. Nothing within the wait.
    std::optional<std::pair<Window, Clock::time_point>> NextDrawnWindow()
    {
        const auto giveUp = Clock::now() + WindowWait;
        while (Clock::now() < giveUp) {
            while (XPending(connection)) {
                XEvent event;
                XNextEvent(connection, &event);
                // Drawing is watched from the window's making, so that none is missed.
                if (event.type == CreateNotify)
                    XDamageCreate(connection, event.xcreatewindow.window, XDamageReportNonEmpty);
                if (event.type == damageEvent + XDamageNotify)
                    return std::make_pair(reinterpret_cast<XDamageNotifyEvent&>(event).drawable,
                                          Clock::now());
            }
            pollfd watched{ConnectionNumber(connection), POLLIN, 0};
            poll(&watched, 1, 5);
        }
        return std::nullopt;
    }

    // Asks the window to close, as its close button does.
    void Close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
        XSendEvent(connection, window, False, NoEventMask, &event);
        XFlush(connection);
    }

    // Drops what is left of a run's events.
    void Drain()
    {
        XSync(connection, False);
        while (XPending(connection)) {
            XEvent event;
            XNextEvent(connection, &event);
        }
    }

  private:
    OwnDisplay server; // the bench's Xvfb
    ::Display* connection = nullptr;
    int damageEvent = 0;
};

double ResidentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// Ends the program by closing its window, or by force if it does not go.
void End(BenchDisplay& display, pid_t pid, Window window)
{
    display.Close(window);
    const auto giveUp = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < giveUp)
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        else
            usleep(10'000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::optional<Start> StartOnce(BenchDisplay& display, const char* program,
                               const std::vector<std::string>& lines, const std::string& comOne)
{
    display.Drain();
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!HideSerialLines(lines, comOne.c_str()))
            _exit(125);
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("XDG_RUNTIME_DIR", "/tmp/startup-bench-runtime", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto drawn = display.NextDrawnWindow();
    if (!drawn) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    usleep(static_cast<useconds_t>(std::chrono::microseconds(Settle).count()));
    const Start start{Milliseconds(drawn->second - started).count(), ResidentMiB(pid)};
    End(display, pid, drawn->first);
    return start;
}

} // namespace

int main()
{
    if (geteuid() != 0) {
        std::fprintf(stderr, "startup_bench: the console runs in a mount namespace of its own, "
                             "away from this machine's serial lines, which takes root\n");
        return 1;
    }
    BenchDisplay display;
    if (!display.Up()) {
        std::fprintf(stderr, "startup_bench: no Xvfb display\n");
        return 1;
    }
    VirtualSourceSettings settings;
    VirtualSource source(settings);
    source.Start();
    const std::vector<std::string> lines = SerialLines();

    std::vector<double> consoleMs, bareMs, consoleMiB, bareMiB;
    for (int round = 0; round < Rounds; ++round) {
        // Alternated, the first of each round in turn, so that neither always runs warm.
        for (int turn = 0; turn < 2; ++turn) {
            const bool console = (round + turn) % 2 == 0;
            const auto start = StartOnce(display, console ? CONSOLE_PROGRAM : BARE_WINDOW_PROGRAM,
                                         lines, source.PortName());
            if (!start) {
                std::fprintf(stderr, "startup_bench: %s showed no window\n",
                             console ? "the console" : "the bare window");
                return 1;
            }
            (console ? consoleMs : bareMs).push_back(start->windowMs);
            (console ? consoleMiB : bareMiB).push_back(start->residentMiB);
        }
    }
    const double windowRatio = Median(consoleMs) / Median(bareMs);
    const double memoryRatio = Median(consoleMiB) / Median(bareMiB);
    std::printf("first window:     console %6.1f ms   bare Qt window %6.1f ms   ratio %.2f\n",
                Median(consoleMs), Median(bareMs), windowRatio);
    std::printf("resident memory:  console %6.1f MiB  bare Qt window %6.1f MiB  ratio %.2f\n",
                Median(consoleMiB), Median(bareMiB), memoryRatio);
    std::printf("(medians of %d alternated starts each; the console takes %.1f ms and %.1f MiB "
                "more)\n",
                Rounds, Median(consoleMs) - Median(bareMs), Median(consoleMiB) - Median(bareMiB));
    return 0;
}
