#include "serial/network_name.h"

#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace
{

using namespace std::string_view_literals;

struct NetworkNameCase {
    std::string_view name;
    // Empty where the name must be refused. An IPv6 host is expected without its brackets.
    std::optional<NetworkName> server;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show the row as raw bytes; the quotes make blanks at either end
// visible.
void PrintTo(const NetworkNameCase& c, std::ostream* out)
{
    *out << '"' << c.name << '"';
}

class NetworkNames : public testing::TestWithParam<NetworkNameCase>
{
};

TEST_P(NetworkNames, NameTheirServerOrNone)
{
    EXPECT_TRUE(IsNetworkName(GetParam().name));
    // An empty optional equals only another empty one, so a refused row fails if the parse yields
    // any server at all.
    EXPECT_EQ(ParseNetworkName(GetParam().name), GetParam().server);
}

constexpr NetworkScheme Rfc2217 = NetworkScheme::Rfc2217;
constexpr NetworkScheme Socket = NetworkScheme::Socket;
// Rows with a host name give no kind, so the default in NetworkName has to be the kind that the
// parser reports for such hosts.
constexpr HostKind Ipv4 = HostKind::Ipv4;
constexpr HostKind Ipv6 = HostKind::Ipv6;

// Ports 1 and 65535 are the ends of the accepted range; 0 and 65536 are among the refused names.
// The scheme matches in either case, as "RFC2217" and "Socket" show. With no name generator the
// tests are numbered by position, so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Servers, NetworkNames,
    testing::Values(
        NetworkNameCase{"rfc2217://bay-3:4001", NetworkName{Rfc2217, "bay-3", 4001}},
        NetworkNameCase{"socket://127.0.0.1:27002", NetworkName{Socket, "127.0.0.1", 27002, Ipv4}},
        NetworkNameCase{"rfc2217://10.0.0.10:4001", NetworkName{Rfc2217, "10.0.0.10", 4001, Ipv4}},
        NetworkNameCase{"rfc2217://0.0.0.0:1", NetworkName{Rfc2217, "0.0.0.0", 1, Ipv4}},
        NetworkNameCase{"rfc2217://255.255.255.255:1",
                        NetworkName{Rfc2217, "255.255.255.255", 1, Ipv4}},
        NetworkNameCase{"rfc2217://[::1]:1", NetworkName{Rfc2217, "::1", 1, Ipv6}},
        NetworkNameCase{"rfc2217://[fe80::1:2]:65535",
                        NetworkName{Rfc2217, "fe80::1:2", 65535, Ipv6}},
        NetworkNameCase{"rfc2217://[::ffff:10.0.0.10]:4001",
                        NetworkName{Rfc2217, "::ffff:10.0.0.10", 4001, Ipv6}},
        // Names with digits in them, which no resolver reads as an address.
        NetworkNameCase{"rfc2217://3com:4001", NetworkName{Rfc2217, "3com", 4001}},
        NetworkNameCase{"rfc2217://bay-3.10:4001", NetworkName{Rfc2217, "bay-3.10", 4001}},
        NetworkNameCase{"RFC2217://lab.example.org:7000",
                        NetworkName{Rfc2217, "lab.example.org", 7000}},
        NetworkNameCase{"Socket://h:80", NetworkName{Socket, "h", 80}}));

// Each names no server: it opens nothing, whatever a resolver or a URL parser would make of it.
INSTANTIATE_TEST_SUITE_P(
    NoServer, NetworkNames,
    testing::Values(NetworkNameCase{"rfc2217://", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3:", std::nullopt},
                    NetworkNameCase{"rfc2217://:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3:0", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3:65536", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3:040011", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3:+401", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3:4001/", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3:4001?ign_set_control", std::nullopt},
                    NetworkNameCase{"rfc2217://user@bay-3:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://bay 3:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://bay-3\0.evil:4001"sv, std::nullopt},
                    NetworkNameCase{"rfc2217://-bay:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://bay..3:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://::1:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://[::1:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://[::1%eth0]:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://[bay-3]:4001", std::nullopt},
                    NetworkNameCase{"socket://bay-3:4001:4002", std::nullopt}));

// Numbers that a resolver would read as another address than the one they show, as octal,
// hexadecimal or a whole address in fewer parts: 127.000.000.010 is 127.0.0.8 to it.
INSTANTIATE_TEST_SUITE_P(
    NotAnAddress, NetworkNames,
    testing::Values(NetworkNameCase{"rfc2217://127.000.000.010:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://127.0.0.01:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://0177.0.0.1:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://0x7f.1:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://0X7F.0.0.1:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://0x7f000001:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://2130706433:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://127.1:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://10.0.10:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://1.2.3.4.5:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://256.0.0.1:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://1.2.3.1000:4001", std::nullopt},
                    NetworkNameCase{"socket://0x:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://[::ffff:127.000.000.010]:4001", std::nullopt},
                    NetworkNameCase{"rfc2217://[::ffff:127.1]:4001", std::nullopt}));

TEST(NetworkName, DeviceNamesAreNoNetworkNames)
{
    for (const std::string_view name :
         {"COM1", "/dev/ttyUSB0", "rfc2217:/bay:1", "rfc2217", "telnet://bay:1", "pts/3"})
        EXPECT_FALSE(IsNetworkName(name)) << name;
}

} // namespace
