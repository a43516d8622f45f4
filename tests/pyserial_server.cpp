#include "tests/pyserial_server.h"

#include <chrono>
#include <stdexcept>

namespace
{

using namespace std::chrono_literals;

// Loose, for a loaded machine: Python and pyserial start in a tenth of a second.
constexpr auto ListenWait = 5s;

// Debian's own interpreter, which has python3-serial, whatever other one the path offers;
// isolated (-I) from the environment's Python settings.
constexpr const char* Python = "/usr/bin/python3";

} // namespace

PyserialServer::PyserialServer(const std::string& device)
    : server({Python, "-I", RFC2217_SERVER_SCRIPT, device})
{
    const std::optional<std::string> line = server.ReadLine(ListenWait);
    if (!line || line->rfind("PORT ", 0) != 0)
        throw std::runtime_error("pyserial's server did not listen on " + device);
    port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
}
