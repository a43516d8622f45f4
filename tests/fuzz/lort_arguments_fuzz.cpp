// lort's command line: the input is its arguments, each ended by a NUL, as no argument of a
// program's can hold one. Every command line asks for a command with each value in its range,
// or for help or the version, or is refused with one line that says why; nothing is opened
// while it is read.
#include "tests/fuzz/fuzz_serial_layer.h"
#include "tests/fuzz/fuzz_sockets.h"
#include "tools/lort/invocation.h"
#include "tools/lort/report.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments;
    std::string argument;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            argument += static_cast<char>(data[i]);
            continue;
        }
        arguments.push_back(argument);
        argument.clear();
    }
    if (!argument.empty())
        arguments.push_back(argument);
    return arguments;
}

bool IsOneLine(const std::string& line)
{
    return !line.empty() && std::none_of(line.begin(), line.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

bool InRange(const Invocation& in, const std::vector<std::string>& arguments)
{
    const bool takesPort = in.task != Task::Ports;
    return in.taskName == arguments.front() && (!takesPort || !in.port.empty()) &&
           in.address >= 1 && in.address <= 247 && in.from >= 1 && in.from <= in.to &&
           in.to <= 247 && in.everySeconds > 0.0 && in.everySeconds <= 86400.0 &&
           (!in.count || (*in.count >= 1 && *in.count <= 1'000'000'000));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> arguments = Arguments(data, size);
    const int devices = DevicesOpened();
    const int servers = ServersLookedUp();
    const ParsedCommandLine parsed = ParseInvocation(arguments);
    if (DevicesOpened() != devices || ServersLookedUp() != servers)
        std::abort();
    if (const auto* refused = std::get_if<UsageError>(&parsed)) {
        if (refused->message.empty() || !IsOneLine(PrintableLine("lort: " + refused->message)))
            std::abort();
    } else if (const auto* in = std::get_if<Invocation>(&parsed)) {
        if (!InRange(*in, arguments))
            std::abort();
    } else if (const auto* help = std::get_if<HelpWanted>(&parsed); help && help->text.empty()) {
        std::abort();
    }
    return 0;
}
