// The calling thread's last error on POSIX, kept as the Windows error codes of the serial
// layer: the codes that say something the operator can act on, and errno itself, with
// APPLICATION_ERROR_BIT, for the rest.
#pragma once

#include "platform/serial/serial_layer.h"

// Codes with this bit set are the layer's own, for errors the codes above do not name.
constexpr DWORD APPLICATION_ERROR_BIT = 0x20000000;

// Sets the last error from errno.
void SetLastErrorFromErrno();
