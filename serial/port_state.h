// The port channel's process-wide state, in the serial layer's types: the local port in use,
// its time-outs, and the count that the write and the read report into. PortHandle is invalid
// while the current port is a line on the network.
#pragma once

#include "platform/serial/serial_layer.h"
#include "serial/port.h"

extern HANDLE PortHandle;
extern COMMTIMEOUTS PortTimeouts;
extern DWORD BytesTransferred;

// ReplyWait on a tick source of the caller's own, as tests give it.
void ReplyWait(DWORD (*tickCount)());
