#include "platform/serial/refused_terminals_linux.h"

#include "platform/serial/kernel_files_linux.h"
#include "platform/serial/terminal_errors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sys/sysmacros.h>

namespace
{

std::string kernelConsolesFile = "/proc/consoles";

constexpr unsigned TtyMajor = 4; // minors 0 to 63 are the virtual consoles, from 64 serial ports
constexpr unsigned LastVirtualConsole = 63;
constexpr unsigned TtyAuxMajor = 5;
constexpr unsigned CurrentTtyMinor = 0; // /dev/tty
constexpr unsigned ConsoleMinor = 1;    // /dev/console
constexpr unsigned PtmxMinor = 2;       // /dev/ptmx

// Why a terminal is refused by its device number alone, or 0.
DWORD SystemTerminalRefusal(dev_t device)
{
    const unsigned majorNumber = major(device);
    const unsigned minorNumber = minor(device);
    if (majorNumber == TtyMajor && minorNumber <= LastVirtualConsole)
        return ERROR_VIRTUAL_CONSOLE;
    if (majorNumber != TtyAuxMajor)
        return 0;
    switch (minorNumber) {
    case CurrentTtyMinor:
        return ERROR_USER_TERMINAL;
    case ConsoleMinor:
        return ERROR_SYSTEM_CONSOLE;
    case PtmxMinor:
        return ERROR_BAD_DEVICE;
    default:
        return 0;
    }
}

bool IsProcessFolder(const std::string& name)
{
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsAnyonesControllingTerminal(dev_t device, const std::string& procRoot)
{
    for (const std::string& name : FolderEntries(procRoot)) {
        if (!IsProcessFolder(name))
            continue;
        // A process that ends meanwhile leaves nothing to read and holds no terminal.
        const std::optional<std::string> stat = SmallFileText(procRoot + "/" + name + "/stat", 512);
        if (stat && ControllingTerminalOf(*stat) == device)
            return true;
    }
    return false;
}

// The next field of space-separated text, taken off its front; empty at the end.
std::string_view NextField(std::string_view& text)
{
    const std::size_t start = text.find_first_not_of(" \n");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    const std::string_view field = text.substr(start, end - start);
    text.remove_prefix(end);
    return field;
}

// "4:64", the last field of a consoles line.
std::optional<dev_t> DeviceNumber(std::string_view field)
{
    const std::size_t colon = field.find(':');
    unsigned majorNumber = 0, minorNumber = 0;
    const char* end = field.data() + field.size();
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto majorRead = std::from_chars(field.data(), field.data() + colon, majorNumber);
    const auto minorRead = std::from_chars(field.data() + colon + 1, end, minorNumber);
    if (majorRead.ec != std::errc() || majorRead.ptr != field.data() + colon ||
        minorRead.ec != std::errc() || minorRead.ptr != end)
        return std::nullopt;
    return makedev(majorNumber, minorNumber);
}

bool IsKernelConsole(dev_t device)
{
    const std::vector<dev_t> consoles = KernelConsolesListedIn(kernelConsolesFile);
    return std::find(consoles.begin(), consoles.end(), device) != consoles.end();
}

} // namespace

dev_t ControllingTerminalOf(std::string_view statLine)
{
    // The command name stands in parentheses and may hold spaces and parentheses itself.
    const std::size_t nameEnd = statLine.rfind(')');
    if (nameEnd == std::string_view::npos)
        return 0;
    // After the name: the state, the parent, the process group, the session, the terminal.
    std::string_view fields = statLine.substr(nameEnd + 1);
    std::string_view field;
    for (int skipped = 0; skipped < 5; ++skipped)
        field = NextField(fields);
    int terminal = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), terminal);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        return 0;
    // The kernel's encoding: the major in bits 8 to 15, the minor in bits 0 to 7 and 20 to 31.
    const auto code = static_cast<unsigned>(terminal);
    const unsigned majorNumber = (code >> 8) & 0xFFF;
    const unsigned minorNumber = (code & 0xFF) | ((code >> 12) & 0xFFF00);
    return makedev(majorNumber, minorNumber);
}

std::vector<dev_t> KernelConsolesListedIn(const std::string& consolesFile)
{
    std::vector<dev_t> consoles;
    const std::string list = SmallFileText(consolesFile).value_or("");
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find('\n', start), list.size());
        std::string_view fields = std::string_view(list).substr(start, end - start), last;
        start = end + 1;
        for (std::string_view field; !(field = NextField(fields)).empty();)
            last = field;
        if (const std::optional<dev_t> device = DeviceNumber(last))
            consoles.push_back(*device);
    }
    return consoles;
}

void SetKernelConsolesFile(std::string path)
{
    kernelConsolesFile = std::move(path);
}

// A line that the kernel writes its console to (console=ttyS0 on many servers and boards) is
// as much the system's as /dev/console, which reaches it under another name; a getty on it
// makes it some process's controlling terminal too, and a virtual console may be it.
DWORD DeviceRefusal(dev_t device)
{
    if (IsKernelConsole(device))
        return ERROR_SYSTEM_CONSOLE;
    return SystemTerminalRefusal(device);
}

DWORD TerminalRefusal(dev_t device, const std::string& procRoot)
{
    if (const DWORD refusal = DeviceRefusal(device))
        return refusal;
    return IsAnyonesControllingTerminal(device, procRoot) ? ERROR_USER_TERMINAL : 0;
}
