#include "platform/winapi/serial_ports_linux.h"

#include "platform/winapi/serial_ports.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <tuple>

namespace
{

namespace fs = std::filesystem;

std::string ttyClassFolder = "/sys/class/tty";

// "ttyUSB10" sorts after "ttyUSB9": by the letters, then by the number that ends the name.
auto SortKey(const std::string& name)
{
    const std::size_t digits = name.find_last_not_of("0123456789") + 1;
    const std::string_view number = std::string_view(name).substr(digits);
    return std::make_tuple(name.substr(0, digits), number.size(), std::string(number));
}

constexpr unsigned NamedByTheList = 9; // ttyS0 to ttyS8 are COM1 to COM9

// The number of a standard UART's terminal, "ttyS" and digits alone: on-chip UARTs such as
// ttySAC0 or ttySTM0 are other devices.
std::optional<unsigned> StandardUartNumber(std::string_view name)
{
    const std::string_view digits = name.substr(std::min<std::size_t>(name.size(), 4));
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (!name.starts_with("ttyS") || digits.empty() || error != std::errc() ||
        end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

// The kernel lists as many standard UARTs as it was built for, present or not; one whose
// "type" is 0 has no UART behind it.
bool UartExists(const fs::path& entry)
{
    std::ifstream type(entry / "type");
    unsigned kind = 0;
    return type >> kind && kind != 0;
}

bool IsOffered(const fs::directory_entry& entry)
{
    std::error_code error;
    // Followed to where it leads: a link that leads nowhere names no device.
    if (!fs::exists(entry.path() / "device", error))
        return false;
    const std::optional<unsigned> uart = StandardUartNumber(entry.path().filename().string());
    return !uart || (*uart >= NamedByTheList && UartExists(entry.path()));
}

} // namespace

std::vector<std::string> SerialPortsListedIn(const std::string& ttyClass)
{
    std::vector<std::string> ports;
    std::error_code error;
    for (fs::directory_iterator entry(ttyClass, error), end; !error && entry != end;
         entry.increment(error))
        if (IsOffered(*entry))
            ports.push_back(entry->path().filename().string());
    std::sort(ports.begin(), ports.end(),
              [](const std::string& a, const std::string& b) { return SortKey(a) < SortKey(b); });
    return ports;
}

std::vector<std::string> PresentSerialPorts()
{
    return SerialPortsListedIn(ttyClassFolder);
}

void SetTtyClassFolder(std::string folder)
{
    ttyClassFolder = std::move(folder);
}
