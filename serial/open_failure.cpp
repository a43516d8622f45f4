/*
 * Sorts the error code of a failed device open into a reason through one table, and bundles it
 * with the device tried. Network failures skip the table, since they arrive with their cause
 * already worked out.
 */
#include "serial/open_failure.h"

#include "platform/serial/port_name.h"
#include "platform/serial/terminal_errors.h"

#include <algorithm>
#include <iterator>

namespace
{

struct KnownError {
    DWORD error;
    OpenFailure::Reason reason;
};

// Codes may share a reason: a missing path counts as a missing device, just as a missing file
// does.
constexpr KnownError KnownErrors[] = {
    {ERROR_FILE_NOT_FOUND, OpenFailure::NoSuchDevice},
    {ERROR_PATH_NOT_FOUND, OpenFailure::NoSuchDevice},
    {ERROR_SHARING_VIOLATION, OpenFailure::HeldByAnother},
    {ERROR_BAD_DEVICE, OpenFailure::NotASerialPort},
    {ERROR_SYSTEM_CONSOLE, OpenFailure::SystemConsole},
    {ERROR_USER_TERMINAL, OpenFailure::UserTerminal},
    {ERROR_VIRTUAL_CONSOLE, OpenFailure::VirtualConsole},
    {ERROR_INVALID_NAME, OpenFailure::InvalidName},
    {ERROR_FILENAME_EXCED_RANGE, OpenFailure::InvalidName},
    {ERROR_ACCESS_DENIED, OpenFailure::AccessDenied},
};

OpenFailure::Reason ReasonOf(std::uint32_t error)
{
    const auto known =
        std::find_if(std::begin(KnownErrors), std::end(KnownErrors),
                     [error](const KnownError& each) { return each.error == error; });
    // A code outside the table becomes SystemError, and its number still reaches the caller in
    // systemError.
    return known != std::end(KnownErrors) ? known->reason : OpenFailure::SystemError;
}

} // namespace

OpenFailure DeviceOpenFailure(std::string_view portName, std::uint32_t error)
{
    OpenFailure failure{ReasonOf(error), ResolvePortName(portName).value_or(""), error};
    // Needs the resolved device, so it runs once the failure is built; for other reasons `access`
    // keeps its defaults.
    if (failure.reason == OpenFailure::AccessDenied)
        failure.access = AccessFactsOf(failure.device);
    return failure;
}

OpenFailure ServerOpenFailure(std::string_view portName, const NetworkOpenError& error)
{
    // systemError stays 0 here: the cause is in `network`.
    OpenFailure failure{OpenFailure::ServerFailed, std::string(portName)};
    failure.network = error;
    return failure;
}

OpenFailure InvalidNetworkName()
{
    return {OpenFailure::InvalidName};
}
