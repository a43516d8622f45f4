#include "platform/serial/serial_ports_win32.h"

#include "platform/serial/port_name.h"
#include "platform/serial/serial_ports.h"
#include "sysutils/wide_text.h"

#include <algorithm>

namespace
{

constexpr unsigned NamedByTheList = 9; // COM1 to COM9
constexpr DWORD LongestName = 256;

} // namespace

std::vector<std::string> SerialPortsListedIn(HKEY key)
{
    std::vector<std::pair<unsigned, std::string>> ports;
    for (DWORD index = 0;; ++index) {
        wchar_t device[LongestName];
        DWORD deviceLength = LongestName;
        wchar_t port[LongestName] = {};
        DWORD portBytes = sizeof port - sizeof(wchar_t); // room for the terminating NUL
        DWORD type = 0;
        const LONG read = RegEnumValueW(key, index, device, &deviceLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(port), &portBytes);
        if (read == ERROR_NO_MORE_ITEMS)
            break;
        if (read != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::string name = NarrowToUtf8(port);
        const std::optional<unsigned> number = ComPortNumber(name);
        if (number && *number > NamedByTheList)
            ports.emplace_back(*number, name);
    }
    std::sort(ports.begin(), ports.end());
    std::vector<std::string> names;
    for (auto& [number, name] : ports)
        names.push_back(std::move(name));
    return names;
}

std::vector<std::string> PresentSerialPorts()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    std::vector<std::string> ports = SerialPortsListedIn(key);
    RegCloseKey(key);
    return ports;
}
