#include "platform/serial_ports_posix.h"

#include "platform/serial_ports.h"

#include <algorithm>
#include <filesystem>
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

} // namespace

std::vector<std::string> SerialPortsListedIn(const std::string& ttyClass)
{
    std::vector<std::string> ports;
    std::error_code error;
    for (fs::directory_iterator entry(ttyClass, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code noDevice;
        if (name.starts_with("ttyS") ||
            !fs::exists(fs::symlink_status(entry->path() / "device", noDevice)))
            continue;
        ports.push_back(name);
    }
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
