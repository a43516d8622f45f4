#include "tools/lort/port_session.h"

#include "serial/port_state.h"
#include "serial/port_warning.h"
#include "tools/lort/report.h"

bool OpenPortOrSay(const std::string& port)
{
    ShowPortWarning = [](std::string_view text, std::string_view) { ErrorLine(std::string(text)); };
    OpenPort(port);
    return PortHandle != INVALID_HANDLE_VALUE;
}
