#include "tools/lort/port_session.h"

#include "serial/port_state.h"
#include "serial/port_warning.h"
#include "tools/lort/report.h"

#include <algorithm>
#include <iterator>

namespace
{

// The box's two lines as one of lort's: "lort: COM порт недоступен! «/dev/pts/3»: порт занят
// другой программой". The spaces before the first line belong to the box's layout.
std::string OneLine(std::string_view box)
{
    const std::size_t lineBreak = box.find('\n');
    std::string_view first = box.substr(0, lineBreak);
    first.remove_prefix(std::min(first.find_first_not_of(' '), first.size()));
    if (lineBreak == std::string_view::npos)
        return "lort: " + std::string(first);
    return "lort: " + std::string(first) + " " + std::string(box.substr(lineBreak + 1));
}

struct LossText {
    PortLoss::Cause cause;
    std::string_view text;
};

constexpr LossText LossTexts[] = {
    {PortLoss::DeviceGone, "the device is gone"},
    {PortLoss::ServerClosed, "the server closed the connection"},
    {PortLoss::NoAnswer, "the network did not answer, and the connection was reset"},
    {PortLoss::SpeaksTelnet, "the server speaks Telnet: use rfc2217://"},
};

} // namespace

bool OpenPortOrSay(const std::string& port)
{
    ShowPortWarning = [](std::string_view text, std::string_view) { ErrorLine(OneLine(text)); };
    OpenPort(port);
    return PortIsOpen();
}

bool ReopenPort(const std::string& port)
{
    ShowPortWarning = [](std::string_view, std::string_view) {};
    OpenPort(port);
    return PortIsOpen();
}

void SayPortLost(const PortLoss& loss)
{
    const auto text =
        std::find_if(std::begin(LossTexts), std::end(LossTexts),
                     [&loss](const LossText& each) { return each.cause == loss.cause; });
    ErrorLine("lort: the line is gone: " + std::string(text->text));
}
