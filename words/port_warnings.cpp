#include "words/port_warnings.h"

#include "words/refusal_reasons.h"

#include <algorithm>
#include <iterator>

namespace
{

// The spaces belong to the box's layout, not to the words: a box is as wide as its longest
// line, the second, and the five spaces stand the first over its middle, as the console's box
// has always had it. lort's line leaves them out.
constexpr std::string_view BoxIndent = "     ";
constexpr std::string_view PortUnavailable = "COM порт недоступен!";

struct LossText {
    PortLoss::Cause cause;
    std::string_view text;
};

constexpr LossText LortLossTexts[] = {
    {PortLoss::DeviceGone, "the device is gone"},
    {PortLoss::ServerClosed, "the server closed the connection"},
    {PortLoss::NoAnswer, "the network did not answer, and the connection was reset"},
    {PortLoss::SpeaksTelnet, "the server speaks Telnet: use rfc2217://"},
};

std::string BoxText(const std::string& secondLine)
{
    return std::string(BoxIndent) + std::string(PortUnavailable) + "\n" + secondLine;
}

} // namespace

std::string PortWarningText(const OpenFailure& failure)
{
    return BoxText(RefusalLine(failure));
}

std::string PortWarningText(std::string_view device, const PortLoss& loss)
{
    return BoxText(LossLine(device, loss));
}

std::string LortRefusalLine(const OpenFailure& failure)
{
    return "lort: " + std::string(PortUnavailable) + " " + RefusalLine(failure);
}

std::string LineGoneText(const PortLoss& loss)
{
    const auto text =
        std::find_if(std::begin(LortLossTexts), std::end(LortLossTexts),
                     [&loss](const LossText& each) { return each.cause == loss.cause; });
    return "the line is gone: " + std::string(text->text);
}

std::string LortLossLine(const PortLoss& loss)
{
    return "lort: " + LineGoneText(loss);
}
