// Opening the port for lort as the console opens it.
#pragma once

#include "serial/open_failure.h"
#include "serial/port_loss.h"

#include <string>

// Opens the port as the console does, held for this program alone, with the console's
// refusals. Where it does not open, the console's warning, in one line, goes to standard error,
// and false comes back.
bool OpenPortOrSay(const std::string& port);

// Opens the port again as OpenPortOrSay does, but says nothing where it does not open.
bool ReopenPort(const std::string& port);

// Says on standard error, in the console's words and one line, why the port did not open.
void SayOpenFailure(const OpenFailure& failure);

// Says on standard error, in one line, that the port is lost and how: "lort: the line is gone:
// the server closed the connection".
void SayPortLost(const PortLoss& loss);
