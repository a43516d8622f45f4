#include "serial/network_name.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace
{

struct Scheme {
    std::string_view prefix;
    NetworkScheme scheme;
};

constexpr std::array<Scheme, 2> Schemes{{
    {"rfc2217://", NetworkScheme::Rfc2217},
    {"socket://", NetworkScheme::Socket},
}};

// Host names as the resolver takes them: labels of letters, digits and hyphens, which is
// also what an IPv4 address is made of. Anything else (a space, a slash, a user name, a
// percent sign) could make the resolver look up another name than the one shown.
constexpr std::size_t LongestHostName = 253;
constexpr std::size_t LongestLabel = 63;

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsHostName(std::string_view host)
{
    if (host.empty() || host.size() > LongestHostName)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > LongestLabel || label.front() == '-' ||
            label.back() == '-' || !std::all_of(label.begin(), label.end(), IsHostCharacter))
            return false;
        if (dot == host.size())
            return true;
        start = dot + 1;
    }
}

// The text between brackets: hexadecimal groups and colons, with an IPv4 address at its end
// where it has one. Whether it is a valid address the resolver decides, as it is numeric.
bool IsIpv6Text(std::string_view text)
{
    return text.find(':') != std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                      c == ':' || c == '.';
           });
}

std::optional<std::uint16_t> ParsePort(std::string_view text)
{
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Schemes are told apart without regard to case, as in any URL.
bool StartsWithScheme(std::string_view portName, std::string_view prefix)
{
    return portName.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), portName.begin(), [](char p, char c) {
               return p == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
           });
}

const Scheme* SchemeOf(std::string_view portName)
{
    const auto found = std::find_if(Schemes.begin(), Schemes.end(), [portName](const Scheme& s) {
        return StartsWithScheme(portName, s.prefix);
    });
    return found == Schemes.end() ? nullptr : &*found;
}

} // namespace

bool IsNetworkName(std::string_view portName)
{
    return SchemeOf(portName) != nullptr;
}

std::optional<NetworkName> ParseNetworkName(std::string_view portName)
{
    const Scheme* scheme = SchemeOf(portName);
    if (scheme == nullptr)
        return std::nullopt;
    const std::string_view rest = portName.substr(scheme->prefix.size());
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    const std::optional<std::uint16_t> port = ParsePort(rest.substr(colon + 1));
    if (!port)
        return std::nullopt;
    if (host.starts_with('[')) {
        if (!host.ends_with(']') || !IsIpv6Text(host.substr(1, host.size() - 2)))
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (!IsHostName(host)) {
        return std::nullopt;
    }
    return NetworkName{scheme->scheme, std::string(host), *port};
}
