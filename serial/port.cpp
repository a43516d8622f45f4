#include "platform/serial/port_name.h"
#include "platform/timing/sleep_until.h"
#include "serial/local_port.h"
#include "serial/network_line.h"
#include "serial/network_name.h"
#include "serial/open_failure.h"
#include "serial/port_state.h"

#include <memory>
#include <string>

HANDLE PortHandle;
COMMTIMEOUTS PortTimeouts;
DWORD BytesTransferred;

namespace
{

bool SleepingReplyWait = false;

// The device or the server that the last OpenPort was given, for the warning that tells of
// its loss.
std::string OpenedDevice;

// The console's one port. Until a network line opens, the local port on PortHandle: as the
// design has it, the calls go to the serial layer whatever the handle holds.
std::unique_ptr<LinePort> CurrentPort = std::make_unique<LocalPort>();

// A network name opens a connection, or fails as a device that does not open does: the
// closed local port then answers the exchanges.
std::optional<OpenFailure> OpenNetworkPort(std::string_view portName)
{
    OpenedDevice = portName;
    PortHandle = INVALID_HANDLE_VALUE;
    const std::optional<NetworkName> name = ParseNetworkName(portName);
    if (!name)
        return InvalidNetworkName();
    NetworkLine::Opened opened = NetworkLine::Open(*name);
    if (auto* line = std::get_if<std::unique_ptr<NetworkLine>>(&opened)) {
        CurrentPort = std::move(*line);
        return std::nullopt;
    }
    return ServerOpenFailure(portName, std::get<NetworkOpenError>(opened));
}

std::optional<OpenFailure> OpenLocalPort(std::string_view portName)
{
    OpenedDevice = ResolvePortName(portName).value_or(std::string(portName));
    auto local = std::make_unique<LocalPort>();
    std::optional<OpenFailure> failure = local->Open(portName);
    CurrentPort = std::move(local);
    return failure;
}

} // namespace

// The kind of port is picked here, by its name: a network name is a line on a serial server,
// any other a local port.
std::optional<OpenFailure> OpenPort(std::string_view portName)
{
    // At the first call the handle is zero, after a failed open it is invalid: the close
    // then releases nothing, and that is expected.
    CloseHandle(PortHandle);
    // A network line goes with its connection, a local port with its loss.
    CurrentPort = std::make_unique<LocalPort>();
    if (IsNetworkName(portName))
        return OpenNetworkPort(portName);
    return OpenLocalPort(portName);
}

bool PortIsOpen()
{
    return CurrentPort->IsOpen();
}

std::optional<PortLoss> PortLost()
{
    return CurrentPort->Lost();
}

std::string PortDevice()
{
    return OpenedDevice;
}

void SendBytes(const std::uint8_t* bytes, std::uint32_t count)
{
    CurrentPort->PurgeAndWrite(bytes, count);
}

void SleepThroughReplyWaits()
{
    SleepingReplyWait = true;
}

void ReplyWait()
{
    if (SleepingReplyWait)
        SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyWaitMs));
    else
        ReplyWait(GetTickCount);
}

// Busy, not asleep: a sleep ends when the scheduler next runs the thread, on Windows up to a
// tick of 16 ms late, and this is the pause every exchange is timed by. Nothing else runs
// meanwhile, not even the window's messages, so no second press can start an exchange inside
// this one.
void ReplyWait(DWORD (*tickCount)())
{
    const DWORD start = tickCount();
    // Unsigned difference: a wrap of the counter does not lengthen the wait.
    while (static_cast<DWORD>(tickCount() - start) < ReplyWaitMs) {
    }
}

std::uint32_t ReceiveBytes(std::uint8_t* buffer, std::uint32_t count)
{
    BytesTransferred = CurrentPort->Read(buffer, count);
    return BytesTransferred;
}

std::uint32_t ReceiveBytesStartingWithin(std::uint8_t* buffer, std::uint32_t count,
                                         std::uint32_t firstByteMs)
{
    BytesTransferred = CurrentPort->ReadStartingWithin(buffer, count, firstByteMs);
    return BytesTransferred;
}
