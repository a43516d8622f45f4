/*
 * Opens the port and words its failures and losses through ErrorLine; ReopenPort alone says
 * nothing, leaving the report to its caller.
 */
#include "tools/lort/port_session.h"

#include "serial/port.h"
#include "tools/lort/report.h"
#include "words/port_warnings.h"

bool OpenPortOrSay(const std::string& port)
{
    const std::optional<OpenFailure> failure = OpenPort(port);
    if (failure)
        SayOpenFailure(*failure);
    return !failure;
}

void SayOpenFailure(const OpenFailure& failure)
{
    ErrorLine(LortRefusalLine(failure));
}

bool ReopenPort(const std::string& port)
{
    // OpenPort returns a value only on failure.
    return !OpenPort(port);
}

void SayPortLost(const PortLoss& loss)
{
    ErrorLine(LortLossLine(loss));
}
