/*
 * Decides whether a client's address lies in one of a list of networks. ParseAllowedNetwork makes
 * a base address and a prefix length from text; IsAllowed brings the peer to its plain form and
 * compares that many leading bits with each network of the same family. An empty list allows no
 * one.
 */
#include "tools/lort/serve/allowed_networks.h"

#include <algorithm>
#include <charconv>

namespace
{

using boost::asio::ip::address;

// Left as IPv6, a mapped client would fail the family test against every IPv4 network.
address Unmapped(const address& peer)
{
    if (peer.is_v6() && peer.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, peer.to_v6());
    return peer;
}

template <typename Bytes> bool SamePrefix(const Bytes& a, const Bytes& b, unsigned bits)
{
    // A prefix of 20 compares two whole bytes, then the third under mask 0xF0. The bits left stop
    // at 0 instead of wrapping, and a prefix of 0 matches any address.
    for (std::size_t i = 0; i < a.size() && bits > 0; ++i, bits = bits > 8 ? bits - 8 : 0) {
        const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        if ((a[i] & mask) != (b[i] & mask))
            return false;
    }
    return true;
}

} // namespace

std::optional<AllowedNetwork> ParseAllowedNetwork(const std::string& text)
{
    const std::size_t slash = text.find('/');
    boost::system::error_code error;
    const address base = boost::asio::ip::make_address(text.substr(0, slash), error);
    if (error)
        return std::nullopt;
    const unsigned longest = base.is_v4() ? 32 : 128;
    unsigned bits = longest;
    if (slash != std::string::npos) {
        const char* first = text.data() + slash + 1;
        const char* last = text.data() + text.size();
        const auto [end, failed] = std::from_chars(first, last, bits);
        if (first == last || failed != std::errc() || end != last || bits > longest)
            return std::nullopt;
    }
    return AllowedNetwork{base, bits};
}

std::vector<AllowedNetwork> LoopbackOnly()
{
    return {*ParseAllowedNetwork("127.0.0.1/32"), *ParseAllowedNetwork("::1/128")};
}

bool IsAllowed(const std::vector<AllowedNetwork>& networks, const address& peer)
{
    const address client = Unmapped(peer);
    return std::any_of(networks.begin(), networks.end(), [&](const AllowedNetwork& network) {
        // Must come first: to_v4 and to_v6 throw on an address of the other family.
        if (network.base.is_v4() != client.is_v4())
            return false;
        return client.is_v4() ? SamePrefix(network.base.to_v4().to_bytes(),
                                           client.to_v4().to_bytes(), network.prefixBits)
                              : SamePrefix(network.base.to_v6().to_bytes(),
                                           client.to_v6().to_bytes(), network.prefixBits);
    });
}
