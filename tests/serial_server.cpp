#include "tests/serial_server.h"

#include "tests/loopback.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Loose, for a loaded machine: ser2net listens within milliseconds.
constexpr auto ListenWait = 5s;

constexpr const char* Ser2netProgram = "/usr/sbin/ser2net";

// In /proc/net/tcp, where the kernel lists IPv4 sockets, the state of a listening one.
constexpr const char* ListenState = "0A";

// Which accepter gensio serves each kind.
std::string AccepterSpec(Accepter accepter, std::uint16_t port)
{
    const std::string tcp = "tcp,127.0.0.1," + std::to_string(port);
    switch (accepter) {
    case Accepter::Rfc2217:
        return "telnet(rfc2217)," + tcp;
    case Accepter::Raw:
        return tcp;
    case Accepter::Telnet:
        return "telnet," + tcp;
    }
    return tcp;
}

// The loopback ports the system would give now. Each is held until all are picked, so that
// they differ; another program may take one before ser2net does.
std::vector<std::uint16_t> FreePorts(std::size_t count)
{
    std::vector<int> held;
    std::vector<std::uint16_t> ports;
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0)
            held.push_back(fd);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : held)
        close(fd);
    if (ports.size() < count)
        throw std::runtime_error("no free loopback port");
    return ports;
}

// Whether something listens on 127.0.0.1:`port`, as the kernel lists it. Connecting to find
// out would make ser2net open the device.
bool ListeningOnLoopback(std::uint16_t port)
{
    std::ostringstream wanted;
    wanted << "0100007F:" << std::uppercase << std::hex;
    wanted.width(4);
    wanted.fill('0');
    wanted << port;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted.str() && state == ListenState)
            return true;
    }
    return false;
}

std::string Contents(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

Ser2net::Ser2net(const std::string& device, const std::vector<Accepter>& accepters)
{
    // A port picked free may be taken before ser2net binds it: a second pick is enough.
    if (!Start(device, accepters) && !Start(device, accepters))
        throw std::runtime_error("ser2net did not listen on " + device + ": " +
                                 Contents(folder / "errors"));
}

bool Ser2net::Start(const std::string& device, const std::vector<Accepter>& accepters)
{
    server.reset();
    ports.clear();
    const std::vector<std::uint16_t> picked = FreePorts(accepters.size());
    const std::string configuration = folder / "ser2net.yaml";
    {
        std::ofstream yaml(configuration);
        yaml << "%YAML 1.1\n---\n";
        for (std::size_t i = 0; i < accepters.size(); ++i) {
            ports[accepters[i]] = picked[i];
            yaml << "connection: &line" << i << "\n"
                 << "  accepter: " << AccepterSpec(accepters[i], picked[i]) << "\n"
                 << "  connector: serialdev," << device << ",9600n81,local\n"
                 << "  options:\n"
                 << "    kickolduser: false\n";
        }
    }
    return Launch();
}

void Ser2net::Restart()
{
    if (!Launch())
        throw std::runtime_error("ser2net did not listen again: " + Contents(folder / "errors"));
}

bool Ser2net::Launch()
{
    // In the foreground (-n), taking no UUCP lock (-u) on a device that is no modem's. Without
    // -c it would read the system's configuration, which serves this machine's console line;
    // it writes no pid file unless -P asks for one.
    server.emplace(
        std::vector<std::string>{Ser2netProgram, "-n", "-u", "-c", folder / "ser2net.yaml"},
        folder / "errors");
    const auto giveUp = Clock::now() + ListenWait;
    while (server->Running() && Clock::now() < giveUp) {
        bool all = true;
        for (const auto& [accepter, port] : ports)
            all = all && ListeningOnLoopback(port);
        if (all)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    server->Stop();
    return false;
}
