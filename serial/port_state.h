// The port channel's process-wide state, in the serial layer's types: the port in use, its
// time-outs, and the count that the write and the read report into.
#pragma once

#include "platform/winapi/serial_layer.h"
#include "serial/port.h"

extern HANDLE PortHandle;
extern COMMTIMEOUTS PortTimeouts;
extern DWORD BytesTransferred;

// ReplyWait on a tick source of the caller's own, as tests give it.
void ReplyWait(DWORD (*tickCount)());
