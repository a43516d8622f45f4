#include "platform/winapi/port_name.h"
#include "serial/open_failure.h"
#include "serial/port_state.h"
#include "serial/port_warning.h"
#include "sysutils/wide_text.h"

#include <new>
#include <string>

HANDLE PortHandle;
COMMTIMEOUTS PortTimeouts;
DWORD BytesTransferred;

PortWarningBox ShowPortWarning;

namespace
{

constexpr DWORD LineBaudRate = 9600;
constexpr BYTE LineByteSize = 8;

constexpr std::string_view PortUnavailableText = "     COM порт недоступен!";
constexpr std::string_view PortUnavailableCaption = "Внимание!";

void FillLineSettings(DCB& settings)
{
    settings.BaudRate = LineBaudRate;
    settings.fBinary = 1;
    settings.fOutxCtsFlow = 0;
    settings.fOutxDsrFlow = 0;
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fDsrSensitivity = 0;
    settings.fNull = 0;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.fAbortOnError = 0;
    settings.ByteSize = LineByteSize;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.DCBlength = sizeof(DCB);
}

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
    CloseHandle(handle);
    SetLastError(ERROR_BAD_DEVICE);
    return INVALID_HANDLE_VALUE;
}

// Why the open of `path` failed. Windows refuses a folder, or a file that may not be written,
// for want of access, as it refuses a port that another program holds; neither is a port.
DWORD OpenError(const std::wstring& path)
{
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED)
        return error;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool fileOrFolder = attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    return fileOrFolder ? ERROR_BAD_DEVICE : error;
}

void FillTimeouts(COMMTIMEOUTS& timeouts)
{
    timeouts.ReadIntervalTimeout = LineTimeoutMs;
    timeouts.ReadTotalTimeoutConstant = LineTimeoutMs;
    timeouts.ReadTotalTimeoutMultiplier = LineTimeoutMs;
    timeouts.WriteTotalTimeoutConstant = LineTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = LineTimeoutMs;
}

} // namespace

void OpenPort(std::string_view portName)
{
    // At the first call the handle is zero, after a failed open it is invalid: the close
    // then releases nothing, and that is expected.
    CloseHandle(PortHandle);

    HANDLE heap = GetProcessHeap();
    auto* settings = static_cast<DCB*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(DCB)));
    if (settings == nullptr)
        throw std::bad_alloc();
    FillLineSettings(*settings);
    FillTimeouts(PortTimeouts);

    // The text names a device by the system's rules ("COM3" is \\.\COM3 on Windows, so that
    // COM10 and up open too). A name with a NUL in it names none: the system would read it
    // up to the NUL and open another port than the one the operator sees named.
    const std::optional<std::string> device = ResolvePortName(portName);
    const std::wstring path = device ? WidenUtf8(*device) : std::wstring();
    PortHandle = device ? OpenCommDevice(path) : INVALID_HANDLE_VALUE;
    const DWORD openError = device ? OpenError(path) : NameError(portName);
    // A port that refuses its settings is used as it is; the checksum test of the next
    // exchange shows whether it works.
    SetCommState(PortHandle, settings);
    SetCommTimeouts(PortHandle, &PortTimeouts);
    HeapFree(heap, 0, settings);

    if (PortHandle == INVALID_HANDLE_VALUE) {
        // The first line as it always was; the second says which device and why.
        if (ShowPortWarning)
            ShowPortWarning(std::string(PortUnavailableText) + "\n" +
                                OpenFailureLine(portName, openError),
                            PortUnavailableCaption);
        CloseHandle(PortHandle);
    }
}

void SendBytes(const std::uint8_t* bytes, std::uint32_t count)
{
    // Whatever came in since the last read (a late reply, a surplus, a stray byte) belongs
    // to no request of ours; left in, it would be read as the answer to this one.
    PurgeComm(PortHandle, PURGE_RXCLEAR);
    // A failed or short write is not looked at: the reply's checksum test shows it.
    WriteFile(PortHandle, bytes, count, &BytesTransferred, nullptr);
}

void ReplyWait()
{
    ReplyWait(GetTickCount);
}

// Busy, not asleep: a sleep ends when the scheduler next runs the thread, on Windows up to a
// tick of 16 ms late, and this is the pause every exchange is timed by. Nothing else runs
// meanwhile, not even the window's messages, so no second press can start an exchange inside
// this one.
void ReplyWait(DWORD (*tickCount)())
{
    const DWORD start = tickCount();
    // Unsigned difference: a wrap of the counter does not lengthen the wait.
    while (static_cast<DWORD>(tickCount() - start) < ReplyWaitMs) {
    }
}

std::uint32_t ReceiveBytes(std::uint8_t* buffer, std::uint32_t count)
{
    ReadFile(PortHandle, buffer, count, &BytesTransferred, nullptr);
    return BytesTransferred;
}
