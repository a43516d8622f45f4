/*
 * Plays the system's serial calls from memory. Bytes queued by AnswerNextWriteWith wait in
 * `answer` until WriteFile moves them to `line`, from which ReadFile takes them. Both spans only
 * borrow the bytes, so the caller's buffer must outlive the reads.
 */
#include "tests/fuzz/fuzz_serial_layer.h"

#include "platform/serial/serial_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

std::span<const std::uint8_t> answer;
std::span<const std::uint8_t> line;
int port; // what the handle points at
DWORD tick;
int opened;

constexpr DWORD TickStep = 25;

} // namespace

void AnswerNextWriteWith(std::span<const std::uint8_t> bytes)
{
    answer = bytes;
}

int DevicesOpened()
{
    return opened;
}

HANDLE CreateFileW(LPCWSTR, DWORD, DWORD, void*, DWORD, DWORD, HANDLE)
{
    ++opened;
    return &port;
}

BOOL CloseHandle(HANDLE handle)
{
    return handle == &port;
}

DWORD GetFileType(HANDLE)
{
    return FILE_TYPE_CHAR;
}

// Consoles are character devices too, so this refusal is what tells the port from one.
BOOL GetConsoleMode(HANDLE, DWORD*)
{
    return FALSE;
}

DWORD GetFileAttributesW(LPCWSTR)
{
    return INVALID_FILE_ATTRIBUTES;
}

BOOL GetCommState(HANDLE, DCB*)
{
    return TRUE;
}

BOOL SetCommState(HANDLE, DCB*)
{
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE, COMMTIMEOUTS*)
{
    return TRUE;
}

BOOL PurgeComm(HANDLE, DWORD)
{
    // Only delivered bytes go; a queued answer survives a purge made before the request.
    line = {};
    return TRUE;
}

BOOL WriteFile(HANDLE, const void*, DWORD count, DWORD* written, void*)
{
    *written = count;
    line = answer;
    // An answer serves one write; a second write without a new one leaves the line empty.
    answer = {};
    return TRUE;
}

BOOL ReadFile(HANDLE, void* buffer, DWORD count, DWORD* received, void*)
{
    *received = static_cast<DWORD>(std::min<std::size_t>(count, line.size()));
    std::memcpy(buffer, line.data(), *received);
    line = line.subspan(*received);
    return TRUE;
}

DWORD GetLastError()
{
    return 0;
}

void SetLastError(DWORD) {}

DWORD FormatMessageW(DWORD, const void*, DWORD, DWORD, wchar_t*, DWORD, void*)
{
    return 0;
}

DWORD GetTickCount()
{
    return tick += TickStep;
}

HANDLE GetProcessHeap()
{
    return &port;
}

void* HeapAlloc(HANDLE, DWORD, std::size_t bytes)
{
    return std::calloc(1, bytes);
}

BOOL HeapFree(HANDLE, DWORD, void* block)
{
    std::free(block);
    return TRUE;
}
