#include "platform/serial/serial_ports_linux.h"

#include "platform/serial/kernel_files_linux.h"
#include "platform/serial/serial_ports.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <tuple>

namespace
{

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
bool UartExists(const std::string& entry)
{
    const std::string type = SmallFileText(entry + "/type", 16).value_or("");
    unsigned kind = 0;
    const auto [end, error] = std::from_chars(type.data(), type.data() + type.size(), kind);
    return error == std::errc() && end != type.data() && kind != 0;
}

// A virtual console ("tty", "tty0" to "tty63"), /dev/console or /dev/ptmx: most entries of the
// class, none a line to a source, known by the name alone.
bool IsSystemTerminalName(std::string_view name)
{
    const bool virtualConsole = name.starts_with("tty") &&
                                name.find_first_not_of("0123456789", 3) == std::string_view::npos;
    return virtualConsole || name == "console" || name == "ptmx";
}

// What the name tells is looked at first: each look into the class folder costs a lookup in
// sysfs.
bool IsOffered(const std::string& ttyClass, const std::string& name)
{
    const std::optional<unsigned> uart = StandardUartNumber(name);
    if (IsSystemTerminalName(name) || (uart && *uart < NamedByTheList))
        return false;
    const std::string entry = ttyClass + "/" + name;
    struct stat device {
    };
    // Followed to where it leads: a link that leads nowhere names no device.
    if (stat((entry + "/device").c_str(), &device) != 0)
        return false;
    return !uart || UartExists(entry);
}

} // namespace

std::vector<std::string> SerialPortsListedIn(const std::string& ttyClass)
{
    std::vector<std::string> ports;
    for (std::string& name : FolderEntries(ttyClass))
        if (IsOffered(ttyClass, name))
            ports.push_back(std::move(name));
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
