// What a command button does: one exchange with the source, shown in the window.
#pragma once

#include "console/Unit1.h"
#include "protocol/commands.h"

// Runs one exchange for `command` at the address the address list shows, on the port the port
// list shows, writes the request and reply logs as the exchange goes, then the link status
// and, when the reply carried them and passed, the read-outs.
void RunConsoleAction(TForm1& form, Command command);

// The read-outs are drawn as current only while they hold what the reply to the last press
// said; otherwise their texts stay, in the grey of disabled text.
void ShowReadoutsCurrent(TForm1& form, bool current);
