// Whether a pseudo-terminal is some session's controlling terminal, asked of the terminal
// itself rather than of every process the system lists.
#pragma once

#include <sys/types.h>

// Whether the device is a pseudo-terminal's terminal end (not its multiplexer).
bool IsPseudoTerminal(dev_t device);

// Whether the open terminal `fd` is the controlling terminal of a session, this process's
// included. A short-lived child in a session of its own tries to take it as its controlling
// terminal, which the kernel refuses for one that a session holds. Any failure to ask counts
// as held. Only for pseudo-terminals: a child that took a real line would hang it up on exit.
bool IsHeldBySession(int fd);
