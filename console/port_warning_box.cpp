#include "console/port_warning_box.h"

#include "platform/forms/forms.h"
#include "words/port_warnings.h"

#include <string>

namespace
{

void ShowBox(const std::string& text)
{
    // A key pressed while the port was being opened, Return or Space, would close the box as
    // soon as it came up, unread.
    Application->DiscardInput();
    // Stay-on-top windows would hide the box; they become ordinary while it is up.
    Application->NormalizeTopMosts();
    Application->MessageBox(text, PortWarningCaption, MB_OK);
    Application->RestoreTopMosts();
}

} // namespace

void ShowPortWarningBox(const OpenFailure& failure)
{
    ShowBox(PortWarningText(failure));
}

void ShowPortWarningBox(std::string_view device, const PortLoss& loss)
{
    ShowBox(PortWarningText(device, loss));
}
