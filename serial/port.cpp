#include "platform/serial/port_name.h"
#include "platform/timing/sleep_until.h"
#include "serial/network_name.h"
#include "serial/open_device.h"
#include "serial/open_failure.h"
#include "serial/port_state.h"

#include <new>
#include <string>

HANDLE PortHandle;
COMMTIMEOUTS PortTimeouts;
DWORD BytesTransferred;
std::unique_ptr<NetworkLine> PortNetworkLine;

namespace
{

bool SleepingReplyWait = false;

// The name the last OpenPort was given, for the warning that tells of its loss.
std::string OpenedName;

// How the open device went, once an exchange has found it gone.
std::optional<PortLoss> DeviceLoss;

// A write or read that fails on an open port: the device has gone, unplugged or with its
// other end closed. What it does then shows only in the reply, as the exchange's checksum test
// judges it; the loss is told once, by whoever asks.
void DeviceFailed(bool requestSent)
{
    if (!DeviceLoss)
        DeviceLoss = PortLoss{PortLoss::DeviceGone, requestSent};
}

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
    settings.ByteSize = LineDataBits;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.DCBlength = sizeof(DCB);
}

void FillTimeouts(COMMTIMEOUTS& timeouts)
{
    timeouts.ReadIntervalTimeout = LineTimeoutMs;
    timeouts.ReadTotalTimeoutConstant = LineTimeoutMs;
    timeouts.ReadTotalTimeoutMultiplier = LineTimeoutMs;
    timeouts.WriteTotalTimeoutConstant = LineTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = LineTimeoutMs;
}

// A network name opens a connection, or fails as a device that does not open does.
std::optional<OpenFailure> OpenNetworkPort(std::string_view portName)
{
    const std::optional<NetworkName> name = ParseNetworkName(portName);
    if (!name)
        return InvalidNetworkName();
    NetworkLine::Opened opened = NetworkLine::Open(*name);
    if (auto* line = std::get_if<std::unique_ptr<NetworkLine>>(&opened)) {
        PortNetworkLine = std::move(*line);
        return std::nullopt;
    }
    return ServerOpenFailure(portName, std::get<NetworkOpenError>(opened));
}

} // namespace

std::optional<OpenFailure> OpenPort(std::string_view portName)
{
    // At the first call the handle is zero, after a failed open it is invalid: the close
    // then releases nothing, and that is expected.
    CloseHandle(PortHandle);
    PortNetworkLine.reset();
    DeviceLoss.reset();
    OpenedName = portName;
    if (IsNetworkName(portName)) {
        PortHandle = INVALID_HANDLE_VALUE;
        return OpenNetworkPort(portName);
    }

    HANDLE heap = GetProcessHeap();
    auto* settings = static_cast<DCB*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(DCB)));
    if (settings == nullptr)
        throw std::bad_alloc();
    FillLineSettings(*settings);
    FillTimeouts(PortTimeouts);

    const OpenedDevice opened = OpenDevice(portName);
    PortHandle = opened.handle;
    // A port that refuses its settings is used as it is; the checksum test of the next
    // exchange shows whether it works.
    SetCommState(PortHandle, settings);
    SetCommTimeouts(PortHandle, &PortTimeouts);
    HeapFree(heap, 0, settings);

    if (PortHandle != INVALID_HANDLE_VALUE)
        return std::nullopt;
    CloseHandle(PortHandle);
    return DeviceOpenFailure(portName, opened.error);
}

bool PortIsOpen()
{
    return PortHandle != INVALID_HANDLE_VALUE || PortNetworkLine != nullptr;
}

std::optional<PortLoss> PortLost()
{
    if (PortNetworkLine)
        return PortNetworkLine->Lost();
    return DeviceLoss;
}

std::string PortDevice()
{
    if (IsNetworkName(OpenedName))
        return OpenedName;
    return ResolvePortName(OpenedName).value_or(OpenedName);
}

void SendBytes(const std::uint8_t* bytes, std::uint32_t count)
{
    if (PortNetworkLine) {
        PortNetworkLine->PurgeAndWrite(bytes, count);
        return;
    }
    // Whatever came in since the last read (a late reply, a surplus, a stray byte) belongs
    // to no request of ours; left in, it would be read as the answer to this one.
    PurgeComm(PortHandle, PURGE_RXCLEAR);
    // A short write is not looked at: the reply's checksum test shows it.
    if (!WriteFile(PortHandle, bytes, count, &BytesTransferred, nullptr) &&
        PortHandle != INVALID_HANDLE_VALUE)
        DeviceFailed(BytesTransferred > 0);
}

void SleepThroughReplyWaits()
{
    SleepingReplyWait = true;
}

void ReplyWait()
{
    if (SleepingReplyWait)
        SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyWaitMs));
    else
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
    if (PortNetworkLine) {
        BytesTransferred = PortNetworkLine->Read(buffer, count, SilentReadMs(count));
        return BytesTransferred;
    }
    if (!ReadFile(PortHandle, buffer, count, &BytesTransferred, nullptr) &&
        PortHandle != INVALID_HANDLE_VALUE)
        DeviceFailed(true);
    return BytesTransferred;
}

std::uint32_t ReceiveBytesStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                         std::uint32_t firstByteMs)
{
    // The first byte alone, under a total time-out of its own; the rest under the line's.
    if (PortNetworkLine) {
        BytesTransferred = PortNetworkLine->Read(buffer, count == 0 ? 0 : 1, firstByteMs);
        if (BytesTransferred == 1 && count > 1)
            BytesTransferred +=
                PortNetworkLine->Read(buffer + 1, count - 1, SilentReadMs(count - 1));
        return BytesTransferred;
    }
    COMMTIMEOUTS firstByte{};
    firstByte.ReadTotalTimeoutConstant = firstByteMs;
    SetCommTimeouts(PortHandle, &firstByte);
    DWORD first = 0;
    bool read = ReadFile(PortHandle, buffer, count == 0 ? 0 : 1, &first, nullptr);
    SetCommTimeouts(PortHandle, &PortTimeouts);
    BytesTransferred = first;
    if (first == 1 && count > 1) {
        read = ReadFile(PortHandle, buffer + 1, count - 1, &BytesTransferred, nullptr);
        BytesTransferred += 1;
    }
    if (!read && PortHandle != INVALID_HANDLE_VALUE)
        DeviceFailed(true);
    return BytesTransferred;
}
