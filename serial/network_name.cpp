#include "serial/network_name.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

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

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-';
}

std::vector<std::string_view> Labels(std::string_view host)
{
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        labels.push_back(host.substr(start, dot - start));
        if (dot == host.size())
            return labels;
        start = dot + 1;
    }
}

bool IsHostName(std::string_view host)
{
    if (host.empty() || host.size() > LongestHostName)
        return false;
    const std::vector<std::string_view> labels = Labels(host);
    return std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        return !label.empty() && label.size() <= LongestLabel && label.front() != '-' &&
               label.back() != '-' && std::all_of(label.begin(), label.end(), IsHostCharacter);
    });
}

// A label that the system's resolver reads as a number, as inet_aton reads each part of an
// address: decimal, octal after a leading zero, or hexadecimal after 0x.
bool IsNumber(std::string_view label)
{
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return std::all_of(label.begin() + 2, label.end(), IsHexDigit);
    return std::all_of(label.begin(), label.end(), IsDigit);
}

// Four decimal numbers 0 to 255 without leading zeros: the one form of an IPv4 address that
// every parser reads as the address it shows.
bool IsDottedQuad(std::string_view host)
{
    const std::vector<std::string_view> parts = Labels(host);
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               if (part.empty() || part.size() > 3 ||
                   !std::all_of(part.begin(), part.end(), IsDigit))
                   return false;
               if (part.size() > 1 && part.front() == '0')
                   return false;
               unsigned value = 0;
               std::from_chars(part.data(), part.data() + part.size(), value);
               return value <= 255;
           });
}

// A host made of numbers alone, in whatever form: an address, or nothing.
bool LooksLikeAnAddress(std::string_view host)
{
    const std::vector<std::string_view> labels = Labels(host);
    return std::all_of(labels.begin(), labels.end(), IsNumber);
}

// The text between brackets: hexadecimal groups and colons, with an IPv4 address at its end
// where it has one, in the one form that reads the same everywhere. Whether the groups make a
// valid address the system decides, as it is never looked up.
bool IsIpv6Text(std::string_view text)
{
    const std::size_t lastColon = text.rfind(':');
    if (lastColon == std::string_view::npos || !std::all_of(text.begin(), text.end(), [](char c) {
            return IsHexDigit(c) || c == ':' || c == '.';
        }))
        return false;
    const std::string_view tail = text.substr(lastColon + 1);
    return tail.find('.') == std::string_view::npos || IsDottedQuad(tail);
}

std::optional<std::uint16_t> ParsePort(std::string_view text)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), IsDigit))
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
    HostKind kind = HostKind::Name;
    if (host.starts_with('[')) {
        if (!host.ends_with(']') || !IsIpv6Text(host.substr(1, host.size() - 2)))
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
        kind = HostKind::Ipv6;
    } else if (!IsHostName(host)) {
        return std::nullopt;
    } else if (IsDottedQuad(host)) {
        kind = HostKind::Ipv4;
    } else if (LooksLikeAnAddress(host)) {
        return std::nullopt;
    }
    return NetworkName{scheme->scheme, std::string(host), *port, kind};
}
