#include "serial/open_device.h"

#include "platform/serial/port_name.h"
#include "platform/serial/terminal_errors.h"
#include "sysutils/wide_path.h"

#include <optional>
#include <string>

namespace
{

// Why a text names no device at all.
DWORD NameError(std::string_view portName)
{
    return portName.find('\0') != std::string_view::npos ? ERROR_INVALID_NAME
                                                         : ERROR_FILE_NOT_FOUND;
}

// Only a communications device is taken for the port: a character device whose line settings
// can be read, as serial libraries check. Whatever else a name reaches (a file, the null
// device, a console, a pipe, a volume) is closed before a byte is written, and fails as a
// missing port does.
HANDLE OpenCommDevice(const std::wstring& path)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return handle;
    DCB line{};
    line.DCBlength = sizeof line;
    if (GetFileType(handle) == FILE_TYPE_CHAR && GetCommState(handle, &line))
        return handle;
    DWORD mode = 0;
    const bool console = GetConsoleMode(handle, &mode);
    CloseHandle(handle);
    SetLastError(console ? ERROR_USER_TERMINAL : ERROR_BAD_DEVICE);
    return INVALID_HANDLE_VALUE;
}

// Why the open of `path` failed. Windows refuses a folder, or a file that may not be written,
// for want of access, as it refuses a port that another program holds; neither is a port.
// It answers a console's name (CON, CONIN$, CONOUT$) in a program without a console with a
// handle error: the name is still that of the terminal a person works at.
DWORD OpenError(const std::wstring& path)
{
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_HANDLE)
        return ERROR_USER_TERMINAL;
    if (error != ERROR_ACCESS_DENIED)
        return error;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool fileOrFolder = attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    return fileOrFolder ? ERROR_BAD_DEVICE : error;
}

} // namespace

OpenedDevice OpenDevice(std::string_view portName)
{
    // The text names a device by the system's rules ("COM3" is \\.\COM3 on Windows, so that
    // COM10 and up open too). A name with a NUL in it names none: the system would read it
    // up to the NUL and open another port than the one the operator sees named.
    const std::optional<std::string> device = ResolvePortName(portName);
    if (!device)
        return {INVALID_HANDLE_VALUE, NameError(portName)};
    const std::wstring path = WidePath(*device);
    const HANDLE handle = OpenCommDevice(path);
    return {handle, handle == INVALID_HANDLE_VALUE ? OpenError(path) : 0};
}
