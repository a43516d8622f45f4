// The port channel's process-wide state, in the serial layer's types: the port in use, its
// time-outs, and the count that the write and the read report into; and the line in use
// where the port is on the network.
#pragma once

#include "platform/serial/serial_layer.h"
#include "serial/network_line.h"
#include "serial/port.h"

#include <memory>

extern HANDLE PortHandle;
extern COMMTIMEOUTS PortTimeouts;
extern DWORD BytesTransferred;

// Set while the port is a network name that opened; PortHandle is invalid then.
extern std::unique_ptr<NetworkLine> PortNetworkLine;

// ReplyWait on a tick source of the caller's own, as tests give it.
void ReplyWait(DWORD (*tickCount)());
