// Prints what lort serve adds to a press: the console's exchange on the virtual source's own
// line, then through the server's frames listener with the line idle, then with the server's
// watch at --every 0.2 and a SCPI client asking MEAS:VOLT? as fast as it is answered; and how
// many exchanges a second the server then runs, with the share of the time the line is busy.
#include "protocol/exchange.h"
#include "serial/port.h"
#include "tests/child_program.h"
#include "tools/virtual_source/virtual_source.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int Presses = 200;
constexpr auto BusySpell = std::chrono::seconds(10);

struct Figures {
    double median;
    double worst;
    int lost;
};

// Presses of up and down in turn, as the console makes them, on the port open now.
Figures Press(int count)
{
    std::vector<double> took;
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const ExchangeResult result =
            RunExchange(i % 2 == 0 ? CommandUp : CommandDown, "80", QuietObserver);
        took.push_back(Milliseconds(Clock::now() - start).count());
        lost += result.state != LinkState::LinkUp;
    }
    std::sort(took.begin(), took.end());
    return {took[took.size() / 2], took.back(), lost};
}

void Print(const char* what, const Figures& figures)
{
    std::printf("%-44s median %7.2f ms   worst %7.2f ms   %d lost\n", what, figures.median,
                figures.worst, figures.lost);
}

// A SCPI client that asks MEAS:VOLT? again as soon as each answer is in, until stopped.
std::jthread BusyScpiClient(int port)
{
    return std::jthread([port](std::stop_token stop) {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        char answer[64];
        while (!stop.stop_requested()) {
            if (write(client, "MEAS:VOLT?\n", 11) != 11)
                break;
            for (ssize_t got = 0; got <= 0 || answer[got - 1] != '\n';) {
                const ssize_t more = read(client, answer + std::max<ssize_t>(got, 0), 32);
                if (more <= 0)
                    break;
                got = std::max<ssize_t>(got, 0) + more;
            }
        }
        close(client);
    });
}

} // namespace

int main()
{
    VirtualSource source(VirtualSourceSettings{});
    source.Start();
    // A server with nothing else to do, then one with its watch and a SCPI client always
    // asking.
    Figures idle{}, busy{};
    double exchangesPerSecond = 0.0;
    for (const bool loaded : {false, true}) {
        std::vector<std::string> arguments{"serve",       "--port", source.PortName(), "--frames",
                                           "127.0.0.1:0", "--scpi", "127.0.0.1:0",     "--control"};
        if (loaded)
            arguments.insert(arguments.end(), {"--watch", "80", "--every", "0.2"});
        ChildProgram server(LORT_PROGRAM, arguments);
        const std::string& errors =
            server.ErrorsOnceTheyHold("serving scpi on", std::chrono::seconds(5));
        std::smatch frames, scpi;
        if (!std::regex_search(errors, frames, std::regex(R"(frames on 127.0.0.1:(\d+))")) ||
            !std::regex_search(errors, scpi, std::regex(R"(scpi on 127.0.0.1:(\d+))")) ||
            OpenPort("socket://127.0.0.1:" + frames[1].str())) {
            std::fprintf(stderr, "serve_bench: lort serve did not listen: %s\n", errors.c_str());
            return 1;
        }
        if (!loaded) {
            RunExchange(CommandStart, "80", QuietObserver);
            idle = Press(Presses);
        } else {
            std::jthread scpiClient = BusyScpiClient(std::stoi(scpi[1]));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            busy = Press(Presses);
            const std::uint64_t before = source.RequestCount();
            const auto spellStart = Clock::now();
            std::this_thread::sleep_for(BusySpell);
            const double seconds = std::chrono::duration<double>(Clock::now() - spellStart).count();
            exchangesPerSecond = static_cast<double>(source.RequestCount() - before) / seconds;
        }
        server.Signal(SIGTERM);
        server.Wait();
    }

    // The same presses on the source's own line, once the server has let it go.
    if (OpenPort(source.PortName())) {
        std::fprintf(stderr, "serve_bench: the virtual source does not open\n");
        return 1;
    }
    const Figures direct = Press(Presses);
    Print("a press on the source's own line:", direct);
    Print("through lort serve, the line idle:", idle);
    Print("with its watch at 0.2 s and a SCPI client:", busy);
    std::printf("with its watch and the SCPI client alone: %.1f exchanges a second, the line "
                "busy %.0f %%\n    of the time (each exchange taking the direct median)\n",
                exchangesPerSecond, exchangesPerSecond * direct.median / 10.0);
    std::printf("(goals: at most 1 ms more than directly on the median; busy, no press waiting "
                "more than one exchange; the line busy at least 90 %%)\n");
    return 0;
}
