#include "console/port_warning_box.h"

#include "platform/forms/forms.h"

void ShowPortWarningBox(std::string_view text, std::string_view caption)
{
    // A key pressed while the port was being opened, Return or Space, would close the box as
    // soon as it came up, unread.
    Application->DiscardInput();
    // Stay-on-top windows would hide the box; they become ordinary while it is up.
    Application->NormalizeTopMosts();
    Application->MessageBox(text, caption, MB_OK);
    Application->RestoreTopMosts();
}
