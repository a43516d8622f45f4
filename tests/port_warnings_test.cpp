// The warning of a port that does not open or was lost, from the failure value to the exact
// words: the console's box and lort's line on standard error, which scripts and operators read.
#include "words/port_warnings.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Sets just the reason and the device and leaves the other members at their defaults, which suits
// the refusals whose words need nothing more.
OpenFailure Failure(OpenFailure::Reason reason, const std::string& device)
{
    return OpenFailure{reason, device};
}

// The reason is ServerFailed for every value of `why`, so the words of these cases can differ only
// through the network member. The address is shared too, which leaves the end of the expected text
// as the one thing that changes from case to case.
OpenFailure ServerFailure(NetworkFailure why)
{
    OpenFailure failure{OpenFailure::ServerFailed, "rfc2217://10.0.0.10:4001"};
    failure.network = {why};
    return failure;
}

// Mode 0660 is octal: read and write for the owner and the group, nothing for others. Joining the
// group would therefore open the device, and the expected text takes the group's name, dialout,
// from this ownership. It also asks for a new login, because a session keeps the groups it was
// started with.
OpenFailure RefusedToOutsiderOfGroup()
{
    OpenFailure failure{OpenFailure::AccessDenied, "/dev/ttyUSB0"};
    failure.access.ownership = DeviceOwnership{"root", "dialout", 0660, false};
    return failure;
}

struct RefusalCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and made of characters GoogleTest accepts in a name: no spaces or
    // dashes.
    const char* name;
    OpenFailure failure;
    // Two lines joined by a newline: the headline, indented by five spaces, then the device in «»
    // with the reason after a colon. The comparison is exact, so the indent counts.
    std::string box;
    // The same words on one line: "lort: " in front, no indent, and a space where the box breaks
    // the line. No newline ends it.
    std::string lortLine;
};

// Keeps no state of its own: the parameter carries the failure and both texts, so a case can run
// alone or in any order.
class Refusals : public testing::TestWithParam<RefusalCase>
{
};

// One failure value goes to both functions. The checks are EXPECT, not ASSERT, so a wrong box text
// still lets lort's line be compared, and one run shows whether both went wrong.
TEST_P(Refusals, AreWordedAlikeInTheBoxAndInLortsLine)
{
    EXPECT_EQ(PortWarningText(GetParam().failure), GetParam().box);
    EXPECT_EQ(LortRefusalLine(GetParam().failure), GetParam().lortLine);
}

// No entry depends on the platform, so Windows and POSIX device names must be worded alike on
// either system. EmptyName has an ordinary reason and still loses the quotes: the empty device
// drops them, not the InvalidName reason. LongName shows the shortening: 70 letters become the
// first 32, an ellipsis and the last 31, 64 characters in all.
INSTANTIATE_TEST_SUITE_P(
    PortWarnings, Refusals,
    testing::Values(
        RefusalCase{"NoSuchDevice", Failure(OpenFailure::NoSuchDevice, "/dev/ttyUSB0"),
                    "     COM порт недоступен!\n«/dev/ttyUSB0»: нет такого устройства",
                    "lort: COM порт недоступен! «/dev/ttyUSB0»: нет такого устройства"},
        RefusalCase{"HeldByAnother", Failure(OpenFailure::HeldByAnother, "\\\\.\\COM12"),
                    "     COM порт недоступен!\n«\\\\.\\COM12»: порт занят другой программой",
                    "lort: COM порт недоступен! «\\\\.\\COM12»: порт занят другой программой"},
        RefusalCase{"NotASerialPort", Failure(OpenFailure::NotASerialPort, "/tmp/file"),
                    "     COM порт недоступен!\n«/tmp/file»: это не последовательный порт",
                    "lort: COM порт недоступен! «/tmp/file»: это не последовательный порт"},
        RefusalCase{"SystemConsole", Failure(OpenFailure::SystemConsole, "/dev/console"),
                    "     COM порт недоступен!\n«/dev/console»: это системная консоль",
                    "lort: COM порт недоступен! «/dev/console»: это системная консоль"},
        RefusalCase{"UserTerminal", Failure(OpenFailure::UserTerminal, "CON"),
                    "     COM порт недоступен!\n«CON»: это терминал пользователя",
                    "lort: COM порт недоступен! «CON»: это терминал пользователя"},
        RefusalCase{"VirtualConsole", Failure(OpenFailure::VirtualConsole, "/dev/tty1"),
                    "     COM порт недоступен!\n«/dev/tty1»: это виртуальная консоль",
                    "lort: COM порт недоступен! «/dev/tty1»: это виртуальная консоль"},
        // A text that names no device has no device to show: the reason stands alone.
        RefusalCase{"InvalidName", Failure(OpenFailure::InvalidName, ""),
                    "     COM порт недоступен!\nнедопустимое имя порта",
                    "lort: COM порт недоступен! недопустимое имя порта"},
        RefusalCase{"EmptyName", Failure(OpenFailure::NoSuchDevice, ""),
                    "     COM порт недоступен!\nнет такого устройства",
                    "lort: COM порт недоступен! нет такого устройства"},
        RefusalCase{"AccessDenied", RefusedToOutsiderOfGroup(),
                    "     COM порт недоступен!\n«/dev/ttyUSB0»: нет прав на порт: добавьте "
                    "пользователя в группу dialout и войдите в систему заново",
                    "lort: COM порт недоступен! «/dev/ttyUSB0»: нет прав на порт: добавьте "
                    "пользователя в группу dialout и войдите в систему заново"},
        RefusalCase{"LongName", Failure(OpenFailure::NoSuchDevice, std::string(70, 'a')),
                    "     COM порт недоступен!\n«" + std::string(32, 'a') + "…" +
                        std::string(31, 'a') + "»: нет такого устройства",
                    "lort: COM порт недоступен! «" + std::string(32, 'a') + "…" +
                        std::string(31, 'a') + "»: нет такого устройства"},
        RefusalCase{"NoSuchServer", ServerFailure(NetworkFailure::NoSuchServer),
                    "     COM порт недоступен!\n«rfc2217://10.0.0.10:4001»: нет такого сервера",
                    "lort: COM порт недоступен! «rfc2217://10.0.0.10:4001»: нет такого сервера"},
        RefusalCase{
            "ServerRefused", ServerFailure(NetworkFailure::Refused),
            "     COM порт недоступен!\n«rfc2217://10.0.0.10:4001»: на этом порту нет сервера",
            "lort: COM порт недоступен! «rfc2217://10.0.0.10:4001»: на этом порту нет сервера"},
        RefusalCase{"ServerNoAnswer", ServerFailure(NetworkFailure::NoAnswer),
                    "     COM порт недоступен!\n«rfc2217://10.0.0.10:4001»: сервер не отвечает",
                    "lort: COM порт недоступен! «rfc2217://10.0.0.10:4001»: сервер не отвечает"},
        RefusalCase{"NotManaged", ServerFailure(NetworkFailure::NotManaged),
                    "     COM порт недоступен!\n«rfc2217://10.0.0.10:4001»: сервер не управляет "
                    "портом (RFC 2217)",
                    "lort: COM порт недоступен! «rfc2217://10.0.0.10:4001»: сервер не управляет "
                    "портом (RFC 2217)"},
        RefusalCase{"SpeaksTelnet", ServerFailure(NetworkFailure::SpeaksTelnet),
                    "     COM порт недоступен!\n«rfc2217://10.0.0.10:4001»: сервер говорит "
                    "Telnet: нужен rfc2217://",
                    "lort: COM порт недоступен! «rfc2217://10.0.0.10:4001»: сервер говорит "
                    "Telnet: нужен rfc2217://"},
        RefusalCase{"ServerBusy", ServerFailure(NetworkFailure::Busy),
                    "     COM порт недоступен!\n«rfc2217://10.0.0.10:4001»: порт занят на сервере",
                    "lort: COM порт недоступен! «rfc2217://10.0.0.10:4001»: порт занят на "
                    "сервере"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LossCase {
    const char* name;
    // Passed beside the loss, because PortLoss is built here without a device. Just the box shows
    // it; lort's line says how the line went and names no device.
    std::string device;
    PortLoss::Cause cause;
    std::string box;
    // In English, while the box for the same loss is in Russian; the refusals above use the
    // Russian words in both places.
    std::string lortLine;
};

class Losses : public testing::TestWithParam<LossCase>
{
};

// The two functions take different arguments: the box needs the device and the loss, lort's line
// the loss alone. A new cause needs words in both, and so a case here with both texts.
TEST_P(Losses, NameTheDeviceInTheBoxAndHowItWentInLortsLine)
{
    // The second member is true in every case, so the expected texts are pinned for that value.
    const PortLoss loss{GetParam().cause, true};
    EXPECT_EQ(PortWarningText(GetParam().device, loss), GetParam().box);
    EXPECT_EQ(LortLossLine(loss), GetParam().lortLine);
}

INSTANTIATE_TEST_SUITE_P(
    PortWarnings, Losses,
    testing::Values(
        LossCase{"DeviceGone", "/dev/pts/3", PortLoss::DeviceGone,
                 "     COM порт недоступен!\n«/dev/pts/3»: устройство отключено",
                 "lort: the line is gone: the device is gone"},
        LossCase{"ServerClosed", "socket://[::1]:4001", PortLoss::ServerClosed,
                 "     COM порт недоступен!\n«socket://[::1]:4001»: сервер закрыл соединение",
                 "lort: the line is gone: the server closed the connection"},
        LossCase{"NoAnswer", "rfc2217://10.0.0.10:4001", PortLoss::NoAnswer,
                 "     COM порт недоступен!\n«rfc2217://10.0.0.10:4001»: сеть не отвечает: "
                 "соединение сброшено",
                 "lort: the line is gone: the network did not answer, and the connection was "
                 "reset"},
        LossCase{"SpeaksTelnet", "socket://10.0.0.10:4001", PortLoss::SpeaksTelnet,
                 "     COM порт недоступен!\n«socket://10.0.0.10:4001»: сервер говорит Telnet: "
                 "нужен rfc2217://",
                 "lort: the line is gone: the server speaks Telnet: use rfc2217://"}),
    [](const auto& info) { return std::string(info.param.name); });

// The caption is checked apart because PortWarningText does not return it: the expected box texts
// above start at the indented headline.
TEST(PortWarnings, BoxIsCaptionedAsItAlwaysWas)
{
    EXPECT_EQ(PortWarningCaption, "Внимание!");
}

} // namespace
