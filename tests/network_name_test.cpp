#include "serial/network_name.h"

#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace
{

using namespace std::string_view_literals;

struct NetworkNameCase {
    std::string_view name;
    std::optional<NetworkName> server;
};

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
    EXPECT_EQ(ParseNetworkName(GetParam().name), GetParam().server);
}

constexpr NetworkScheme Rfc2217 = NetworkScheme::Rfc2217;
constexpr NetworkScheme Socket = NetworkScheme::Socket;

INSTANTIATE_TEST_SUITE_P(
    Servers, NetworkNames,
    testing::Values(
        NetworkNameCase{"rfc2217://bay-3:4001", NetworkName{Rfc2217, "bay-3", 4001}},
        NetworkNameCase{"socket://127.0.0.1:27002", NetworkName{Socket, "127.0.0.1", 27002}},
        NetworkNameCase{"rfc2217://[::1]:1", NetworkName{Rfc2217, "::1", 1}},
        NetworkNameCase{"rfc2217://[fe80::1:2]:65535", NetworkName{Rfc2217, "fe80::1:2", 65535}},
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

TEST(NetworkName, DeviceNamesAreNoNetworkNames)
{
    for (const std::string_view name :
         {"COM1", "/dev/ttyUSB0", "rfc2217:/bay:1", "rfc2217", "telnet://bay:1", "pts/3"})
        EXPECT_FALSE(IsNetworkName(name)) << name;
}

} // namespace
