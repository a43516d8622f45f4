// The serial port channel: the one port through which the console speaks to the source,
// and the write, fixed wait and read of which every exchange is made. Its process-wide
// state, in the serial layer's types, is in serial/port_state.h.
#pragma once

#include "serial/line.h"
#include "serial/open_failure.h"
#include "serial/port_loss.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Closes the current port and opens the one named, with the line set as serial/line.h has it.
// Nothing when it opened; else what failed and why, for the caller to tell the operator. A
// network name ("rfc2217://HOST:PORT", "socket://HOST:PORT") opens a connection to its
// server, within NetworkOpenBound.
std::optional<OpenFailure> OpenPort(std::string_view portName);

// Whether the last OpenPort opened its port.
bool PortIsOpen();

// How the port that the last OpenPort opened was lost since, where an exchange has found it
// gone: the device or the server went away, or the network stopped answering and the line was
// let go, so that no request of a press reported as failed is carried out later. Nothing
// opens it again but the next OpenPort.
std::optional<PortLoss> PortLost();
// The device or the server that the last OpenPort was given, as a loss names it: a network
// name as given, else the device the name resolved to.
std::string PortDevice();

// Discards the bytes waiting in the port's input, then writes `count` bytes.
void SendBytes(const std::uint8_t* bytes, std::uint32_t count);

// Busy-waits at least ReplyWaitMs by the tick counter.
void ReplyWait();
// From now on, ReplyWait sleeps for ReplyWaitMs on the monotonic clock instead: it ends as
// close to its time, and a program that exchanges day and night beside a rig spends no
// processor time on it. The window keeps its busy wait.
void SleepThroughReplyWaits();

// Reads up to `count` bytes into `buffer` from index 0 until they are in or a time-out ends
// the read. Bytes that do not arrive leave the buffer as it was. Returns the count read.
std::uint32_t ReceiveBytes(std::uint8_t* buffer, std::uint32_t count);

// Reads as ReceiveBytes does, with no fixed wait before it, but gives up unless the first byte
// comes within `firstByteMs`: for a quick scan of addresses, which waits no longer than a
// source takes to begin its answer.
std::uint32_t ReceiveBytesStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                         std::uint32_t firstByteMs);
