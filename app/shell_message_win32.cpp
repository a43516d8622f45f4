// A window program on Windows has no streams that a command prompt shows: its words about its
// command line come in a box, as the system's own window programs bring theirs.
#include "app/shell_message.h"
#include "platform/forms/forms.h"

void TellCommandLineUser(std::string_view text, bool error)
{
    Application->MessageBox(text, Application->Title(), error ? MB_ICONSTOP : MB_OK);
}
