// What a command button does: one exchange with the source, shown in the window.
#pragma once

#include "console/Unit1.h"
#include "protocol/commands.h"

// Runs one exchange for `command` at the address the address list shows, on the port the port
// list shows, writes the request and reply logs as the exchange goes, then the link status
// and, when the reply carried them and passed, the read-outs.
void RunConsoleAction(TForm1& form, Command command);

// After a change of port the link status and the read-outs tell of the port before, if of
// any: they keep their texts, in grey, until the next press.
void ShowPortChanged(TForm1& form);
