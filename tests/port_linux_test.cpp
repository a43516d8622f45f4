// The port channel on POSIX: what it refuses to open and why (a port another program holds, a
// terminal of people or of the system), the line it sets, and a device that hangs up. How it
// holds a port against other programs is in port_test.cpp, with Windows.
#include "platform/serial/port_name.h"
#include "platform/serial/port_name_linux.h"
#include "platform/serial/refused_terminals_linux.h"
#include "serial/port_state.h"
#include "tests/child_process.h"
#include "tests/cpu_time.h"
#include "tests/port_channel_fixture.h"
#include "tests/pseudo_terminal.h"
#include "tests/temporary_folder.h"
#include "tests/terminal_user.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr gid_t Dialout = 20;

// Who opens the port, in a child process of their own.
enum class Opener {
    NobodyOutsideTheGroup,
    NobodyInTheGroup,
    RootWithoutCapabilities,
    RootOnAFileSystemWithoutDevices,
};

struct PermissionCase {
    const char* name;
    Opener opener;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* reason;
};

class Permissions : public PortChannel, public testing::WithParamInterface<PermissionCase>
{
};

// Makes the child the opener of the case. For a file system that allows no devices, the
// port is made again as a device on one, in a mount namespace of the child's own.
std::string BecomeOpener(Opener opener, const std::string& device, const std::string& folder,
                         std::string& opened)
{
    opened = device;
    switch (opener) {
    case Opener::NobodyOutsideTheGroup:
        return BecomeUser(Nobody, NoGroup) ? "" : "cannot become nobody";
    case Opener::NobodyInTheGroup:
        return BecomeUser(Nobody, NoGroup, {Dialout}) ? "" : "cannot become nobody in dialout";
    case Opener::RootWithoutCapabilities:
        return DropCapabilities() ? "" : "cannot drop capabilities";
    case Opener::RootOnAFileSystemWithoutDevices: {
        struct stat port {
        };
        opened = folder + "/port";
        const bool made = stat(device.c_str(), &port) == 0 && unshare(CLONE_NEWNS) == 0 &&
                          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                          mount("tmpfs", folder.c_str(), "tmpfs", MS_NODEV, nullptr) == 0 &&
                          mknod(opened.c_str(), S_IFCHR | 0666, port.st_rdev) == 0;
        return made ? "" : "cannot make a file system without devices";
    }
    }
    return "no such opener";
}

// Joining the group that may use the port is advised only where it would open it; anyone
// else is told what stands in the way.
TEST_P(Permissions, RefusalSaysWhatWouldOpenThePortOrWhatStandsInTheWay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can play other users, capabilities and mounts";
    const PermissionCase& c = GetParam();
    PseudoTerminal device;
    ASSERT_EQ(chown(device.PortName().c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(device.PortName().c_str(), c.mode), 0);
    TemporaryFolder folder;

    const std::string shown = RunInChild([&] {
        std::string opened;
        const std::string failure =
            BecomeOpener(c.opener, device.PortName(), folder.Path(), opened);
        if (!failure.empty())
            return failure;
        Open(opened);
        return warnings.size() == 1 ? warnings[0].text.substr(warnings[0].text.find('\n') + 1)
                                    : std::string("no warning");
    });
    const std::string opened =
        c.opener == Opener::RootOnAFileSystemWithoutDevices ? folder / "port" : device.PortName();
    EXPECT_EQ(shown, Refusal(opened, c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    PortChannel, Permissions,
    testing::Values(
        PermissionCase{"OutsideTheGroupThatMayUseIt", Opener::NobodyOutsideTheGroup, 0, Dialout,
                       0660,
                       "нет прав на порт: добавьте пользователя в группу dialout и войдите в "
                       "систему заново"},
        PermissionCase{"InTheGroupThatMayNotUseIt", Opener::NobodyInTheGroup, 0, Dialout, 0600,
                       "нет прав на порт: владелец root, группа dialout, права rw-------"},
        PermissionCase{"InNoGroupThatMayUseIt", Opener::NobodyOutsideTheGroup, 0, Dialout, 0604,
                       "нет прав на порт: владелец root, группа dialout, права rw----r--"},
        PermissionCase{"RootWithoutCapabilities", Opener::RootWithoutCapabilities, Nobody, 0, 0600,
                       "нет прав на порт: владелец nobody, группа root, права rw-------"},
        PermissionCase{"FileSystemWithoutDevices", Opener::RootOnAFileSystemWithoutDevices, 0, 0,
                       0666, "нет прав на порт: файловая система не разрешает устройства"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reason the operator is not told in words of the console's own: the system's text.
TEST_F(PortChannel, AnyOtherFailureSaysWhatTheSystemSays)
{
    TemporaryFolder folder;
    const std::string loop = folder / "loop";
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);

    Open(loop);
    ExpectPortUnavailableWarning(warnings, Refusal(loop, std::strerror(ELOOP)));
}

// How another program holds a port: by the lock, or by the terminal's exclusive flag alone, as
// many serial programs do. Root opens past the flag; the console must not, and must lift
// neither hold.
struct HoldCase {
    const char* name;
    // Takes the port on `holder`, the other program's descriptor of it.
    bool (*take)(int holder);
    // Whether the hold is still in place, on `holder` or for a new descriptor of `path`.
    bool (*holds)(int holder, const std::string& path);
};

class HeldPorts : public PortChannel, public testing::WithParamInterface<HoldCase>
{
};

TEST_P(HeldPorts, AreRefusedAndTheHoldKept)
{
    PseudoTerminal device;
    const int holder = open(device.PortName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(GetParam().take(holder));
    const termios before = device.Settings();

    Open(device.PortName());
    ExpectPortUnavailableWarning(warnings, Refusal(device.PortName(), HeldByAnother));
    Open("/dev/no-such-port"); // lets go of anything the refused open left

    EXPECT_TRUE(GetParam().holds(holder, device.PortName()));
    EXPECT_TRUE(SameSettings(device.Settings(), before));
    close(holder);
}

INSTANTIATE_TEST_SUITE_P(
    PortChannel, HeldPorts,
    testing::Values(HoldCase{"ByTheLock",
                             [](int holder) { return flock(holder, LOCK_EX | LOCK_NB) == 0; },
                             [](int, const std::string& path) {
                                 const int other = open(path.c_str(), O_RDWR | O_NOCTTY);
                                 if (other < 0)
                                     return false;
                                 const bool locked = flock(other, LOCK_EX | LOCK_NB) != 0;
                                 close(other);
                                 return locked;
                             }},
                    HoldCase{"ByTheExclusiveFlag",
                             [](int holder) { return ioctl(holder, TIOCEXCL) == 0; },
                             [](int holder, const std::string&) {
                                 int exclusive = 0;
                                 return ioctl(holder, TIOCGEXCL, &exclusive) == 0 && exclusive == 1;
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal of people or of the system, in the hands of whoever has it, and the names that
// reach it. Each case hands it over in the process the console runs in, so that the console
// itself may be the one that has it.
class TerminalNames;

struct RefusedTerminalCase {
    const char* name;
    std::vector<std::string> (TerminalNames::*handOver)();
    std::string why;
};

class TerminalNames : public PortChannel, public testing::WithParamInterface<RefusedTerminalCase>
{
  public:
    // The console started from a terminal: the terminal of its own session.
    std::vector<std::string> OwnControllingTerminal()
    {
        const int fd = TakeAsControllingTerminal(terminal.PortName());
        if (fd < 0)
            return {};
        return {"tty", "/dev/tty", terminal.PortName(), "/proc/self/fd/" + std::to_string(fd)};
    }

    // A shell's terminal, with the shell running in it.
    std::vector<std::string> AnotherProgramsControllingTerminal()
    {
        shell.reset(new HoldingProcess(ShellIn(terminal.PortName())));
        if (!shell->Holding())
            return {};
        return {terminal.PortName()};
    }

    // Where the kernel writes its console to a serial line (console=ttyS0), COM1 is that line.
    std::vector<std::string> KernelConsoleLine()
    {
        ListAsKernelConsole(terminal.PortName(), folder / "consoles");
        SetComPortPrefix(folder / "ttyS");
        std::filesystem::create_symlink(terminal.PortName(), folder / "ttyS0");
        const int held = open(terminal.PortName().c_str(), O_RDWR | O_NOCTTY);
        if (held < 0)
            return {};
        return {"COM1", terminal.PortName(), terminal.PortName().substr(5),
                "/proc/self/fd/" + std::to_string(held)};
    }

  protected:
    PseudoTerminal terminal;
    TemporaryFolder folder;
    std::unique_ptr<HoldingProcess> shell;
};

// Every name of the terminal is refused and says why; the terminal gets no byte and keeps its
// settings. Once whoever had it is gone, it is a line like any other.
TEST_P(TerminalNames, AreAllRefusedUntilTheTerminalIsLetGo)
{
    const RefusedTerminalCase& c = GetParam();
    const termios before = terminal.Settings();

    // Assertions in the console's process print there; what it returns says whether any failed.
    const std::string failed = RunInChild([&] {
        const std::vector<std::string> names = (this->*c.handOver)();
        if (names.empty())
            return std::string("the terminal could not be handed over");
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            warnings.clear();
            Open(name);
            ExpectPortUnavailableWarning(warnings, Refusal(*ResolvePortName(name), c.why));
            const std::uint8_t request[] = {0x50, 0x6B, 0x00, 0x52};
            SendBytes(request, sizeof request);
        }
        shell.reset();
        return std::string(HasFailure() ? "a name was not refused as it should be" : "");
    });
    EXPECT_EQ(failed, "");
    EXPECT_TRUE(terminal.Receive(4, 50ms).empty());
    EXPECT_TRUE(SameSettings(terminal.Settings(), before));

    warnings.clear();
    Open(terminal.PortName());
    EXPECT_TRUE(warnings.empty());
    EXPECT_NE(PortHandle, INVALID_HANDLE_VALUE);
}

INSTANTIATE_TEST_SUITE_P(
    PortChannel, TerminalNames,
    testing::Values(
        RefusedTerminalCase{"OwnControllingTerminal", &TerminalNames::OwnControllingTerminal,
                            UserTerminal},
        RefusedTerminalCase{"AnotherProgramsControllingTerminal",
                            &TerminalNames::AnotherProgramsControllingTerminal, UserTerminal},
        RefusedTerminalCase{"KernelConsoleLine", &TerminalNames::KernelConsoleLine, SystemConsole}),
    [](const auto& info) { return std::string(info.param.name); });

// A pseudo-terminal is asked whether a session holds it by taking it for a moment: a free one
// must come back nobody's, for a shell to take later, and the moment signals no one here.
TEST_F(PortChannel, OpeningAFreeTerminalLeavesItFree)
{
    PseudoTerminal terminal, another;
    Open(terminal.PortName());
    Open(another.PortName()); // lets the first go
    ASSERT_TRUE(warnings.empty());

    HoldingProcess shell(ShellIn(terminal.PortName()));
    EXPECT_TRUE(shell.Holding());
    Open(terminal.PortName());
    ExpectPortUnavailableWarning(warnings, Refusal(terminal.PortName(), UserTerminal));
}

TEST_F(PortChannel, NameWithANulIsRefusedWholeNotOpenedUpToTheNul)
{
    PseudoTerminal device;
    const termios before = device.Settings();
    const std::string name = device.PortName() + std::string(1, '\0') + "junk";
    Open(name);
    ExpectPortUnavailableWarning(warnings, "недопустимое имя порта");
    EXPECT_TRUE(SameSettings(device.Settings(), before));
}

TEST_F(PortChannel, LineIsRaw9600EightNoneOneWithoutFlowControl)
{
    PseudoTerminal device;
    Open(device.PortName());
    const termios line = device.Settings();
    EXPECT_EQ(cfgetospeed(&line), B9600);
    EXPECT_EQ(cfgetispeed(&line), B9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_FALSE(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT));
    EXPECT_FALSE(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(line.c_oflag & OPOST);
}

// The line record the port channel gives the serial layer.
DCB ChannelsLine()
{
    DCB line{};
    line.DCBlength = sizeof(DCB);
    line.BaudRate = 9600;
    line.fBinary = 1;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    return line;
}

struct LineCase {
    const char* name;
    void (*change)(DCB&);
};

class OtherLines : public testing::TestWithParam<LineCase>
{
};

// The serial layer translates only the line the channel asks for; anything else is refused
// and the line stays as it was.
TEST_P(OtherLines, AreRefusedAndLeaveTheLineAsItWas)
{
    PseudoTerminal device;
    const std::wstring name(device.PortName().begin(), device.PortName().end());
    const HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    const termios before = device.Settings();

    DCB line = ChannelsLine();
    GetParam().change(line);
    EXPECT_FALSE(SetCommState(port, &line));
    EXPECT_TRUE(SameSettings(device.Settings(), before));

    DCB channels = ChannelsLine();
    EXPECT_TRUE(SetCommState(port, &channels));
    EXPECT_FALSE(device.Settings().c_lflag & ICANON);
    CloseHandle(port);
}

INSTANTIATE_TEST_SUITE_P(
    PortChannel, OtherLines,
    testing::Values(LineCase{"Baud19200", [](DCB& l) { l.BaudRate = 19200; }},
                    LineCase{"SevenDataBits", [](DCB& l) { l.ByteSize = 7; }},
                    LineCase{"OddParity", [](DCB& l) { l.Parity = ODDPARITY; }},
                    LineCase{"ParityChecked", [](DCB& l) { l.fParity = 1; }},
                    LineCase{"TwoStopBits", [](DCB& l) { l.StopBits = TWOSTOPBITS; }},
                    LineCase{"NotBinary", [](DCB& l) { l.fBinary = 0; }},
                    LineCase{"CtsFlow", [](DCB& l) { l.fOutxCtsFlow = 1; }},
                    LineCase{"DsrFlow", [](DCB& l) { l.fOutxDsrFlow = 1; }},
                    LineCase{"XonXoffOut", [](DCB& l) { l.fOutX = 1; }},
                    LineCase{"XonXoffIn", [](DCB& l) { l.fInX = 1; }},
                    LineCase{"DtrOn", [](DCB& l) { l.fDtrControl = DTR_CONTROL_ENABLE; }},
                    LineCase{"RtsOn", [](DCB& l) { l.fRtsControl = RTS_CONTROL_ENABLE; }},
                    LineCase{"RtsHandshake",
                             [](DCB& l) { l.fRtsControl = RTS_CONTROL_HANDSHAKE; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortChannel, DeviceHangingUpMidReadNeitherHangsNorSpins)
{
    PseudoTerminal device;
    Open(device.PortName());
    std::jthread source([&device] {
        device.Send({1, 2, 3});
        std::this_thread::sleep_for(10ms);
        device.HangUp();
    });
    Bytes buffer(8, 0);
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    const DWORD got = ReceiveBytes(buffer.data(), 8);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_LT(CpuSeconds() - cpuStart, 0.1);
    EXPECT_LE(got, 3u);
    source.join();

    // Later reads on the dead line return at once as well.
    const double cpuAfter = CpuSeconds();
    ReceiveBytes(buffer.data(), 8);
    EXPECT_LT(CpuSeconds() - cpuAfter, 0.1);
    EXPECT_EQ(PortLost(), (PortLoss{PortLoss::DeviceGone, true}));
}

// A device gone before an exchange is found at its write, before anything went out; it stays
// lost until the next open, whatever that opens.
TEST_F(PortChannel, DeviceGoneIsALostPortUntilTheNextOpen)
{
    PseudoTerminal device;
    Open(device.PortName());
    EXPECT_EQ(PortLost(), std::nullopt);
    device.HangUp();
    const Bytes request{0x50, 0x6B, 0x00, 0x52};
    SendBytes(request.data(), 4);
    EXPECT_EQ(PortLost(), (PortLoss{PortLoss::DeviceGone, false}));
    Bytes buffer(8, 0);
    ReceiveBytes(buffer.data(), 8);
    EXPECT_EQ(PortLost(), (PortLoss{PortLoss::DeviceGone, false}));

    PseudoTerminal another;
    Open(another.PortName());
    EXPECT_EQ(PortLost(), std::nullopt);
}

} // namespace
