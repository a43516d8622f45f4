#include "tests/private_network.h"

#include "tests/child_program.h"

#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr const char* IpProgram = "/usr/sbin/ip";
constexpr const char* NftProgram = "/usr/sbin/nft";
constexpr const char* StallTable = "lort_stall";

void Run(const std::string& program, const std::vector<std::string>& arguments)
{
    const Finished finished = RunToEnd(program, arguments);
    if (finished.status != 0)
        throw std::runtime_error(program + " failed: " + finished.errors);
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

namespace private_network
{

void Enter()
{
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (user == 0) {
        if (unshare(CLONE_NEWNET) != 0)
            throw std::runtime_error("no network namespace of the test's own");
    } else {
        // The same user, as root of a user namespace of its own, may make a network namespace.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            throw std::runtime_error("no user and network namespace of the test's own");
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1");
        WriteFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
    }
    Run(IpProgram, {"link", "set", "lo", "up"});
    // A resolver asked for addresses of configured families only, as ser2net's is, takes a
    // system whose one IPv4 address is 127.0.0.1 for one with none: a second address on
    // loopback, which nothing uses, makes it take 127.0.0.1.
    Run(IpProgram, {"address", "add", "10.255.0.1/32", "dev", "lo"});
}

void Stall()
{
    Run(NftProgram, {"add", "table", "inet", StallTable});
    Run(NftProgram, {"add", "chain", "inet", StallTable, "output",
                     "{ type filter hook output priority 0; policy drop; }"});
}

void Lose(std::uint16_t port, const std::vector<std::uint8_t>& data)
{
    // The packet's data as nftables reads it: the inner header, @ih, from its first bit.
    std::string value = "0x";
    for (const std::uint8_t byte : data) {
        constexpr char Digits[] = "0123456789abcdef";
        value += Digits[byte >> 4];
        value += Digits[byte & 15];
    }
    Run(NftProgram, {"add", "table", "inet", StallTable});
    Run(NftProgram, {"add", "chain", "inet", StallTable, "output",
                     "{ type filter hook output priority 0; policy accept; }"});
    Run(NftProgram,
        {"add", "rule", "inet", StallTable, "output", "tcp", "dport", std::to_string(port),
         "@ih,0," + std::to_string(data.size() * 8), value, "drop"});
}

void Heal()
{
    Run(NftProgram, {"delete", "table", "inet", StallTable});
}

} // namespace private_network
