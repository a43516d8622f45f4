#include "console/port_warning_box.h"

#include "platform/forms/forms.h"

void ShowPortWarningBox(std::string_view text, std::string_view caption)
{
    // Stay-on-top windows would hide the box; they become ordinary while it is up.
    Application->NormalizeTopMosts();
    Application->MessageBox(text, caption, MB_OK);
    Application->RestoreTopMosts();
}
