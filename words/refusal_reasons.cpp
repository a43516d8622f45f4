/*
 * Turns a failed open, or the loss of an open port, into one Russian line for the operator.
 * RefusalLine gets the reason from ReasonText, which either looks it up in a fixed table or builds
 * it from the failure's access facts, system error or network error; LossLine has a table of its
 * own. Both put the device name in front through ShownDeviceName, which shortens long names. The
 * functions share only constants, so they can be called in any order.
 */
#include "words/refusal_reasons.h"

#include "platform/network/sockets.h"
#include "platform/serial/serial_layer.h"
#include "sysutils/utf8.h"
#include "sysutils/wide_text.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{

struct Reason {
    OpenFailure::Reason reason;
    std::string_view text;
};

// AccessDenied, SystemError and ServerFailed have no row here because ReasonText builds their text
// from the failure's own data. Any other reason needs a row, since the lookup relies on finding
// one.
constexpr Reason Reasons[] = {
    {OpenFailure::NoSuchDevice, "нет такого устройства"},
    {OpenFailure::HeldByAnother, "порт занят другой программой"},
    {OpenFailure::NotASerialPort, "это не последовательный порт"},
    {OpenFailure::SystemConsole, "это системная консоль"},
    {OpenFailure::UserTerminal, "это терминал пользователя"},
    {OpenFailure::VirtualConsole, "это виртуальная консоль"},
    {OpenFailure::InvalidName, "недопустимое имя порта"},
};

struct NetworkReason {
    NetworkFailure failure;
    std::string_view text;
};

// A failure with no row here is still worded: NetworkReasonText then falls back to the socket
// error's text.
constexpr NetworkReason NetworkReasons[] = {
    {NetworkFailure::NoSuchServer, "нет такого сервера"},
    {NetworkFailure::Refused, "на этом порту нет сервера"},
    {NetworkFailure::NoAnswer, "сервер не отвечает"},
    {NetworkFailure::NotManaged, "сервер не управляет портом (RFC 2217)"},
    {NetworkFailure::SpeaksTelnet, "сервер говорит Telnet: нужен rfc2217://"},
    {NetworkFailure::Busy, "порт занят на сервере"},
};

struct LossReason {
    PortLoss::Cause cause;
    std::string_view text;
};

// Each cause that can reach LossLine needs a row, as there is no fallback text.
constexpr LossReason LossReasons[] = {
    {PortLoss::DeviceGone, "устройство отключено"},
    {PortLoss::ServerClosed, "сервер закрыл соединение"},
    {PortLoss::NoAnswer, "сеть не отвечает: соединение сброшено"},
    {PortLoss::SpeaksTelnet, "сервер говорит Telnet: нужен rfc2217://"},
};

constexpr std::string_view NoAccessText = "нет прав на порт";

constexpr DWORD MessageSize = 512;

// Characters of a name the box shows at most: even in the widest letters the box then fits a
// screen 1024 pixels wide. The head shows where the device is, the tail which one it is.
constexpr std::size_t LongestShownName = 64;
constexpr std::size_t ShownHead = 32;

// The system's own words for an error of the serial layer, in the user's language.
std::string SystemText(DWORD error)
{
    wchar_t message[MessageSize];
    // No insert arguments are passed, so inserts such as %1 must be left as they stand. The call
    // returns 0 when it has no text for the code or the text does not fit the buffer; the view
    // below is then empty and the error number is shown instead.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, message, MessageSize, nullptr);
    std::string text = NarrowToUtf8(std::wstring_view(message, length));
    // The system ends some of its texts with a line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "ошибка " + std::to_string(error) : text;
}

// "rw-rw----", as ls shows a file's permissions.
std::string PermissionsText(unsigned mode)
{
    std::string text = "rwxrwxrwx";
    // The mask starts at the owner's read bit and moves right once per letter, down to 0001 for
    // the last. With mode 0640, 0400 and 0200 are set, 0100 is not, and the result is "rw-r-----".
    // Bits above 0777 are ignored.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(mode & (0400u >> i)))
            text[i] = '-';
    return text;
}

std::string NetworkReasonText(const NetworkOpenError& error)
{
    const auto known = std::find_if(
        std::begin(NetworkReasons), std::end(NetworkReasons),
        [&error](const NetworkReason& reason) { return reason.failure == error.failure; });
    return known != std::end(NetworkReasons) ? std::string(known->text)
                                             : sockets::ErrorText(error.code);
}

std::string ReasonText(const OpenFailure& failure)
{
    switch (failure.reason) {
    case OpenFailure::AccessDenied:
        return AccessDeniedReason(failure.access);
    case OpenFailure::SystemError:
        return SystemText(failure.systemError);
    case OpenFailure::ServerFailed:
        return NetworkReasonText(failure.network);
    default:
        break;
    }
    const auto known =
        std::find_if(std::begin(Reasons), std::end(Reasons),
                     [&failure](const Reason& reason) { return reason.reason == failure.reason; });
    return std::string(known->text);
}

} // namespace

// Joining the device's group helps only a user outside a group that may read and write it:
// anyone else is told what stands in the way.
std::string AccessDeniedReason(const AccessFacts& facts)
{
    // Tested first, and worded without the "no rights" prefix, because the cause is uncertain
    // here: the text offers both possibilities.
    if (facts.maybeHeldByAnother)
        return "порт занят другой программой или закрыт для этого пользователя";
    const std::string refused(NoAccessText);
    if (facts.fileSystemWithoutDevices)
        return refused + ": файловая система не разрешает устройства";
    if (!facts.ownership)
        return refused;
    const DeviceOwnership& device = *facts.ownership;
    constexpr unsigned GroupReadWrite = 0060;
    // Both group bits must be set: 0660 leads to the advice to join, while 0640 leaves only 0040
    // after the mask and falls through to the owner, group and permissions.
    if ((device.mode & GroupReadWrite) == GroupReadWrite && !device.userInGroup)
        return refused + ": добавьте пользователя в группу " + device.group +
               " и войдите в систему заново";
    return refused + ": владелец " + device.owner + ", группа " + device.group + ", права " +
           PermissionsText(device.mode);
}

std::string ShownDeviceName(std::string_view device)
{
    const std::vector<std::size_t> starts = CharacterStarts(device);
    if (starts.size() <= LongestShownName)
        return "«" + std::string(device) + "»";
    // The ellipsis takes one of the 64 places, leaving 64 - 32 - 1 = 31 for the tail. A name of 70
    // characters keeps 0 to 31 and 39 to 69. Cutting at character starts rather than at byte
    // counts keeps multibyte letters whole.
    const std::size_t tail = starts[starts.size() - (LongestShownName - ShownHead - 1)];
    return "«" + std::string(device.substr(0, starts[ShownHead])) + "…" +
           std::string(device.substr(tail)) + "»";
}

std::string RefusalLine(const OpenFailure& failure)
{
    const std::string reason = ReasonText(failure);
    return failure.device.empty() ? reason : ShownDeviceName(failure.device) + ": " + reason;
}

std::string LossLine(std::string_view device, const PortLoss& loss)
{
    const auto reason =
        std::find_if(std::begin(LossReasons), std::end(LossReasons),
                     [&loss](const LossReason& each) { return each.cause == loss.cause; });
    return ShownDeviceName(device) + ": " + std::string(reason->text);
}
