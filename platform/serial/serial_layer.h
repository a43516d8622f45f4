// The serial layer: the few calls and records of the Windows serial API that the port
// channel uses, under their Windows names, so that the channel reads the same on either
// system. On Windows it is <windows.h> itself. Elsewhere this header declares them, knowing
// no POSIX, and serial_layer_linux.cpp puts each call on termios, poll() and the monotonic
// clock with the same time-out semantics.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using HANDLE = void*;
using LPCWSTR = const wchar_t*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD OPEN_EXISTING = 3;

constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// Error codes that GetLastError gives after a failed CreateFileW.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_BAD_DEVICE = 1200; // not a serial port

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_CHAR = 2;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;

constexpr DWORD PURGE_RXCLEAR = 0x0008;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE TWOSTOPBITS = 2;

// The serial line record, 28 bytes, fields in their wire-compatible order.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

// Time-outs in milliseconds. A read of N bytes ends when N bytes have arrived, when more
// than ReadIntervalTimeout passes between two received bytes, or when
// ReadTotalTimeoutMultiplier * N + ReadTotalTimeoutConstant has passed since it began.
// A write of N bytes is given up after WriteTotalTimeoutMultiplier * N +
// WriteTotalTimeoutConstant. A zero interval or a zero total means no such limit.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// Opens the serial port at a device path (as ResolvePortName gives it) for blocking I/O, for
// reading and writing, OPEN_EXISTING, with share mode 0 (anything else is refused with
// ERROR_INVALID_PARAMETER). The open is exclusive: it fails while another program holds the
// port (by its lock or by the terminal's exclusive flag, for root as well), and nobody else
// can open it meanwhile. Only a terminal device
// opens, and not a terminal of people or of the system (any process's controlling terminal,
// /dev/tty, the console and any line the kernel writes its console to, a virtual console,
// /dev/ptmx); anything else fails like a missing port.
// When it fails, GetLastError tells why: ERROR_FILE_NOT_FOUND (no such device),
// ERROR_SHARING_VIOLATION (held by another program), ERROR_ACCESS_DENIED (no permission),
// ERROR_BAD_DEVICE (not a serial port), for a refused terminal which one it is (the codes of
// terminal_errors.h), or another code.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);

// What kind of file a handle is: FILE_TYPE_CHAR for a terminal, the only kind this layer
// opens.
DWORD GetFileType(HANDLE handle);
// Whether a handle is a console, whose mode it then reads. No handle of this layer is: the
// terminals people use are refused before they open.
BOOL GetConsoleMode(HANDLE handle, DWORD* mode);
// The attributes of what a path names without opening it: FILE_ATTRIBUTE_DIRECTORY for a
// folder, FILE_ATTRIBUTE_READONLY for a file nobody may write, FILE_ATTRIBUTE_NORMAL for
// anything else; INVALID_FILE_ATTRIBUTES where nothing can be seen.
DWORD GetFileAttributesW(LPCWSTR fileName);

// Reads the line's speed and frame into the record; fails for a handle that has no line.
BOOL GetCommState(HANDLE handle, DCB* settings);
BOOL SetCommState(HANDLE handle, DCB* settings);
BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts);

// Discards what the flags name: PURGE_RXCLEAR, the bytes received and not yet read.
BOOL PurgeComm(HANDLE handle, DWORD flags);

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* received, void* overlapped);

// The error of the calling thread's last failed call.
DWORD GetLastError();
void SetLastError(DWORD code);
// Writes the system's text for an error code into `buffer`, as FORMAT_MESSAGE_FROM_SYSTEM
// asks; returns the characters written, without the terminating NUL, or 0.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     wchar_t* buffer, DWORD size, void* arguments);

// Milliseconds on the monotonic clock, wrapping at 32 bits.
DWORD GetTickCount();

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

#endif
