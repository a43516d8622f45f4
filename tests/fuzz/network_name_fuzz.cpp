// Any text as a network port name. A name that the parser takes keeps its host and its port as
// they were typed, and its host holds nothing the resolver could read as more than a name or
// an address: an IPv4 address reads back as the text it was, and a name is none that the
// system would take for an address. A name it refuses opens nothing and gives the warning that
// says so.
#include "serial/network_name.h"
#include "serial/port.h"
#include "tests/fuzz/fuzz_serial_layer.h"
#include "tests/fuzz/fuzz_sockets.h"
#include "words/port_warnings.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':';
}

// The name as it would be typed from what the parser took: the scheme in the case typed.
std::string Typed(std::string_view name, const NetworkName& parsed)
{
    const std::size_t schemeLength = parsed.scheme == NetworkScheme::Rfc2217 ? 10 : 9;
    const bool bracketed = parsed.host.find(':') != std::string::npos;
    return std::string(name.substr(0, schemeLength)) + (bracketed ? "[" : "") + parsed.host +
           (bracketed ? "]" : "") + ":" + std::to_string(parsed.port);
}

// The port as typed, without the zeros it may begin with.
std::string WithoutLeadingZeros(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    const std::string_view port = name.substr(colon + 1);
    const std::size_t first = std::min(port.find_first_not_of('0'), port.size());
    return std::string(name.substr(0, colon + 1)) + std::string(port.substr(first));
}

// Whether the host means what it shows: an IPv4 address as the system reads it, printed back,
// is the host itself; a name is nothing the system would read as an IPv4 address.
bool MeansWhatItShows(const NetworkName& parsed)
{
    in_addr address{};
    switch (parsed.kind) {
    case HostKind::Ipv4: {
        char shown[INET_ADDRSTRLEN] = {};
        return inet_pton(AF_INET, parsed.host.c_str(), &address) == 1 &&
               inet_ntop(AF_INET, &address, shown, sizeof shown) != nullptr && parsed.host == shown;
    }
    case HostKind::Name:
        return inet_aton(parsed.host.c_str(), &address) == 0;
    case HostKind::Ipv6:
        return parsed.host.find(':') != std::string::npos;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::optional<NetworkName> parsed = ParseNetworkName(name);
    if (!IsNetworkName(name)) {
        if (parsed)
            std::abort();
        return 0;
    }
    if (parsed) {
        if (parsed->host.empty() || parsed->port == 0 ||
            !std::all_of(parsed->host.begin(), parsed->host.end(), IsHostCharacter) ||
            Typed(name, *parsed) != WithoutLeadingZeros(name) || !MeansWhatItShows(*parsed))
            std::abort();
        return 0;
    }
    const int devices = DevicesOpened();
    const int servers = ServersLookedUp();
    const std::optional<OpenFailure> failure = OpenPort(name);
    const std::string warning = failure ? PortWarningText(*failure) : "";
    if (PortIsOpen() || DevicesOpened() != devices || ServersLookedUp() != servers ||
        warning != "     COM порт недоступен!\nнедопустимое имя порта")
        std::abort();
    return 0;
}
