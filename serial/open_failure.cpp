#include "serial/open_failure.h"

#include "platform/access_denied.h"
#include "platform/port_name.h"
#include "platform/wide_text.h"

#include <algorithm>
#include <iterator>

namespace
{

struct Reason {
    DWORD error;
    std::string_view text;
};

constexpr Reason Reasons[] = {
    {ERROR_FILE_NOT_FOUND, "нет такого устройства"},
    {ERROR_PATH_NOT_FOUND, "нет такого устройства"},
    {ERROR_SHARING_VIOLATION, "порт занят другой программой"},
    {ERROR_BAD_DEVICE, "это не последовательный порт"},
    // Windows' answer for a console's name (CON, CONIN$, CONOUT$) in a program without one.
    {ERROR_INVALID_HANDLE, "это не последовательный порт"},
    {ERROR_INVALID_NAME, "недопустимое имя порта"},
};

constexpr DWORD MessageSize = 512;

std::string SystemText(DWORD error)
{
    wchar_t message[MessageSize];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, message, MessageSize, nullptr);
    std::string text = NarrowToUtf8(std::wstring_view(message, length));
    // The system ends some of its texts with a line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "ошибка " + std::to_string(error) : text;
}

std::string ReasonFor(DWORD error, const std::string& device)
{
    if (error == ERROR_ACCESS_DENIED)
        return AccessDeniedReason(device);
    const auto known =
        std::find_if(std::begin(Reasons), std::end(Reasons),
                     [error](const Reason& reason) { return reason.error == error; });
    return known != std::end(Reasons) ? std::string(known->text) : SystemText(error);
}

} // namespace

std::string OpenFailureLine(std::string_view portName, DWORD error)
{
    const std::optional<std::string> device = ResolvePortName(portName);
    return device ? *device + ": " + ReasonFor(error, *device) : ReasonFor(error, "");
}
