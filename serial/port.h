// The serial port channel: the one port through which the console speaks to the source,
// and the write, fixed wait and read of which every exchange is made.
#pragma once

#include "platform/winapi/serial_layer.h"

#include <cstdint>
#include <string_view>

extern HANDLE PortHandle;
extern COMMTIMEOUTS PortTimeouts;
extern DWORD BytesTransferred;

// Closes the current port and opens the one named, at 9600 baud 8N1 without flow control;
// shows the warning box when it cannot be opened.
void OpenPort(std::string_view portName);

// Discards the bytes waiting in the port's input, then writes `count` bytes.
void SendBytes(const std::uint8_t* bytes, DWORD count);

// Busy-waits at least 50 ms by the tick counter; tests pass a tick source of their own.
void ReplyWait(DWORD (*tickCount)() = GetTickCount);

// Reads up to `count` bytes into `buffer` from index 0 until they are in or a time-out ends
// the read. Bytes that do not arrive leave the buffer as it was. Returns the count read.
DWORD ReceiveBytes(std::uint8_t* buffer, DWORD count);
