#include "serial/local_port.h"

#include "serial/line.h"
#include "serial/open_device.h"
#include "serial/port_state.h"

#include <new>

namespace
{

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

} // namespace

std::optional<OpenFailure> LocalPort::Open(std::string_view portName)
{
    // The 28-byte line record is taken zero-filled from the process heap for the open alone, as
    // the console's design has it: every field that the fill leaves is zero, the system's
    // default for it. A heap that cannot give 28 bytes is memory exhausted, raised as such.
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
    // The handle was just found invalid, so the close releases nothing; it stays where the
    // design has it, so that every failed open ends alike, with nothing held.
    CloseHandle(PortHandle);
    return DeviceOpenFailure(portName, opened.error);
}

bool LocalPort::IsOpen() const
{
    return PortHandle != INVALID_HANDLE_VALUE;
}

// A write or read that fails on an open port: the device has gone, unplugged or with its
// other end closed. What it does then shows only in the reply, as the exchange's checksum test
// judges it; the loss is told once, by whoever asks.
void LocalPort::DeviceFailed(bool requestSent)
{
    if (!loss)
        loss = PortLoss{PortLoss::DeviceGone, requestSent};
}

void LocalPort::PurgeAndWrite(const std::uint8_t* bytes, std::uint32_t count)
{
    // Whatever came in since the last read (a late reply, a surplus, a stray byte) belongs
    // to no request of ours; left in, it would be read as the answer to this one.
    PurgeComm(PortHandle, PURGE_RXCLEAR);
    // A short write is not looked at: the reply's checksum test shows it.
    if (!WriteFile(PortHandle, bytes, count, &BytesTransferred, nullptr) &&
        PortHandle != INVALID_HANDLE_VALUE)
        DeviceFailed(BytesTransferred > 0);
}

std::uint32_t LocalPort::Read(std::uint8_t* buffer, std::uint32_t count)
{
    if (!ReadFile(PortHandle, buffer, count, &BytesTransferred, nullptr) &&
        PortHandle != INVALID_HANDLE_VALUE)
        DeviceFailed(true);
    return BytesTransferred;
}

std::uint32_t LocalPort::ReadStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                            std::uint32_t firstByteMs)
{
    // The first byte alone, under a total time-out of its own; the rest under the line's.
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
